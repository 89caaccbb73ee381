// The header's app-lock button: flips the lock on and off; a closed lock on a mint panel while it
// is on, an open one on paper while it is off.
import QtQuick
import Tovi.Interface
import Tovi.Features

Item {
    id: button
    objectName: "appLockButton"
    property var controller: ToviAppLockController
    readonly property bool on: controller.enabled
    // The panel is 40 × 40; the tappable area is at least 44 × 44.
    implicitWidth: 44
    implicitHeight: 44
    readonly property string label: on ? "已開啟安全鎖，點一下關閉" : "開啟安全鎖"
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.controller.enabled = !button.controller.enabled
    activeFocusOnTab: true
    Keys.onReturnPressed: button.controller.enabled = !button.controller.enabled
    Keys.onEnterPressed: button.controller.enabled = !button.controller.enabled
    Keys.onSpacePressed: button.controller.enabled = !button.controller.enabled
    ToviFocusRing {}

    ToviPixelPanel {
        objectName: "appLockPanel"
        anchors.centerIn: parent
        width: 40
        height: 40
        unit: 2
        tone: button.on ? "mint" : "paper"
        dark: ToviStyle.dark
    }
    LockGlyph {
        objectName: "appLockGlyph"
        anchors.centerIn: parent
        width: 24
        height: 24
        symbol: button.on ? "lock.fill" : "lock.open"
        color: ToviStyle.ink(ToviStyle.dark)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.controller.enabled = !button.controller.enabled
    }
}
