// The connect screen's wake menu, below the device list while some saved Mac is not found now and
// its hardware addresses are known: one entry per such Mac sends its Wake-on-LAN packets; the
// status line tells the outcome.
import QtQuick
import QtQml
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Item {
    id: wake
    required property var session
    readonly property var macs: session.wakeableMacs
    objectName: "wakeMenuButton"
    visible: macs.length > 0
    implicitWidth: button.implicitWidth
    implicitHeight: visible ? button.implicitHeight : 0

    Controls.AbstractButton {
        id: button
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        ToviFocusRing {}
        padding: 8
        Accessible.name: "喚醒休眠中的 Mac (WoL)"
        contentItem: Row {
            spacing: 8
            ToviPixelIcon {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                kind: "bolt"
                color: ToviStyle.ink(ToviStyle.dark)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "喚醒休眠中的 Mac (WoL)"
                font: ToviStyle.font(16)
                color: ToviStyle.ink(ToviStyle.dark)
            }
            ToviChevron {
                anchors.verticalCenter: parent.verticalCenter
                color: ToviStyle.ink(ToviStyle.dark)
            }
        }
        background: ToviPixelPanel {
            tone: "butter"
            unit: 2
            dark: ToviStyle.dark
            opacity: button.hovered || button.down ? 1 : 0.75
        }
        onClicked: menu.popup(button, 0, button.height + 4)
    }

    ToviMenu {
        id: menu
        objectName: "wakeMenu"
    }
    Instantiator {
        model: wake.macs
        delegate: ToviMenuItem {
            required property var modelData
            objectName: "wake:" + modelData.macID
            text: modelData.title
            onTriggered: wake.session.wakeMac(modelData.macID)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
