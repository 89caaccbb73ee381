// This device's section of the settings panel: clipboard sharing with the Mac (switch, paste
// row, the last clipboard note, a footnote), the three-finger gestures (switch, the gestures with
// their screen-reader actions, a note) and the app lock (switch, idle time, lock now, a note), in
// the settings panel's row kit.
import QtQuick
import Tovi.Interface
import Tovi.Features
import Tovi.Screens

Column {
    id: section

    // ThisDeviceModel of the panel's session, and its ClipboardSharing.
    required property var device
    property var sharing: device.sharing
    property var appLock: ToviAppLockController
    // Closes the panel (before the lock shows).
    property var close: function () {}

    objectName: "thisDevice"
    spacing: 0

    Text {
        objectName: "thisDeviceHeader"
        width: parent.width
        leftPadding: 14
        rightPadding: 14
        topPadding: 6
        bottomPadding: 6
        // This device is a computer.
        text: "這台電腦"
        font.family: ToviStyle.font(13).family
        font.pixelSize: 13
        font.weight: Font.Medium
        color: StreamPalette.muted
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
    }

    // Clipboard: only with a Mac that shares its clipboard.
    Column {
        objectName: "thisDeviceClipboard"
        width: parent.width
        visible: section.sharing.sharing
        Rows {
            SwitchRow {
                objectName: "clipboardSwitch"
                text: ToviWords.text(section.device.clipboardSwitchTitle)
                value: section.sharing.switchOn
                // Only a person's flip reaches the sharing (not the first display).
                onToggled: on => section.sharing.switchOn = on
            }
            RowDivider { visible: section.sharing.switchOn }
            ClipboardPasteRow {
                visible: section.sharing.switchOn
                sharing: section.sharing
                title: section.device.clipboardRowTitle
            }
        }
        Footnote {
            objectName: "clipboardLastNote"
            visible: section.sharing.switchOn && section.sharing.hasNote
            text: ToviWords.text(section.sharing.noteText)
            warning: section.sharing.noteWarning
            Accessible.ignored: true
        }
        Footnote { text: ToviWords.text(section.device.clipboardFootnote(section.sharing.switchOn)) }
        Item { width: 1; height: 14 }
    }

    // Three-finger gestures.
    Rows {
        SwitchRow {
            objectName: "gesturesSwitch"
            text: "三指手勢"
            value: section.device.gesturesOn
            onToggled: on => section.device.gesturesOn = on
        }
        Repeater {
            model: section.device.gesturesOn && section.device.gesturesTaken ? section.device.gestureRows : []
            delegate: Column {
                required property var modelData
                width: parent.width
                RowDivider {}
                GestureRow { entry: modelData; perform: name => section.device.perform(name) }
            }
        }
    }
    Footnote { objectName: "gesturesNote"; text: section.device.gesturesFooter }
    Item { width: 1; height: 14 }

    // The app lock.
    Rows {
        SwitchRow {
            objectName: "appLockSwitch"
            text: ToviWords.text("Face ID／密碼安全鎖")
            value: section.appLock.enabled
            onToggled: on => section.appLock.enabled = on
        }
        RowDivider { visible: section.appLock.enabled }
        ToviChoicePicker {
            objectName: "idleTimePicker"
            visible: section.appLock.enabled
            x: 14
            width: parent.width - 28
            height: Math.max(44, implicitHeight)
            title: "閒置鎖定時間"
            choices: [["立即", 0], ["1 分鐘", 60], ["5 分鐘", 300]]
            selection: section.appLock.graceSeconds
            onChosen: value => section.appLock.graceSeconds = value
        }
        RowDivider { visible: section.appLock.enabled }
        Item {
            objectName: "lockNow"
            visible: section.appLock.enabled
            width: parent.width
            height: 44
            Accessible.role: Accessible.Button
            Accessible.name: lockText.text
            Accessible.onPressAction: lock()
            function lock() {
                section.close()
                section.appLock.lockNow()
            }
            Text {
                id: lockText
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "立即鎖定 Velnor Tovi"
                font: ToviStyle.font(17)
                color: StreamPalette.accent
                textFormat: Text.PlainText
            }
            MouseArea {
                anchors.fill: parent
                onClicked: parent.lock()
            }
        }
    }
    Footnote { objectName: "appLockFootnote"; text: ToviWords.text("切換到背景或超過時間回來時，需驗證本機 Face ID／Touch ID 或密碼才能繼續操作。") }
}
