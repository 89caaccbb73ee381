// The header's app-lock button: flips the lock on and off; a closed lock on a mint panel while it
// is on, an open one on paper while it is off. Each flip says what it did, in a note under the
// button for a few seconds and to assistive technology: turning the lock on locks nothing yet.
import QtQuick
import Tovi.Interface
import Tovi.Features
import Tovi.Screens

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
    Accessible.onPressAction: flip()
    activeFocusOnTab: true
    Keys.onReturnPressed: flip()
    Keys.onEnterPressed: flip()
    Keys.onSpacePressed: flip()
    ToviFocusRing {}

    // What a flip did, shown until `noteTimer` ends.
    property string note: ""
    function graceWords(seconds) {
        if (seconds <= 0) return "每次離開再回來時"
        if (seconds % 60 === 0) return "離開超過 " + seconds / 60 + " 分鐘再回來時"
        return "離開超過 " + seconds + " 秒再回來時"
    }
    function flip() {
        button.controller.enabled = !button.controller.enabled
        button.note = button.controller.enabled
            ? "已開啟安全鎖：下次開啟 Velnor Tovi，或" + graceWords(button.controller.graceSeconds) + "，需輸入這個帳號的密碼。"
            : "已關閉安全鎖：開啟 Velnor Tovi 不再需要密碼。"
        noteTimer.restart()
        Announcer.post(noteLine, button.note)
    }
    Timer { id: noteTimer; interval: 4000; onTriggered: button.note = "" }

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
        onClicked: button.flip()
    }

    // The note hangs under the button, its trailing edge on the button's.
    ToviSurface {
        id: noteLine
        objectName: "appLockNote"
        visible: button.note.length > 0
        z: 10
        anchors.right: parent.right
        anchors.top: parent.bottom
        anchors.topMargin: 6
        width: 300
        tone: button.on ? "mint" : "paper"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: button.note
        Text {
            width: parent.width
            text: button.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(14)
            color: ToviStyle.ink(ToviStyle.dark)
        }
    }
}
