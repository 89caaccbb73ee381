// This device's section of the settings panel: clipboard sharing with the Mac (switch, paste
// row, the last clipboard note, a footnote), the three-finger gestures (switch, the gestures with
// their screen-reader actions, a note) and the app lock (switch, idle time, lock now, a note).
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
        text: "這台 Mac"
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
        ThisDeviceBlock {
            ToviToggle {
                objectName: "clipboardSwitch"
                x: 14
                width: parent.width - 28
                text: ToviWords.text(section.device.clipboardSwitchTitle)
                checked: section.sharing.switchOn
                // Only a person's flip reaches the sharing (not the first display).
                onToggled: section.sharing.switchOn = checked
            }
            ThisDeviceDivider { visible: section.sharing.switchOn }
            ClipboardPasteRow {
                visible: section.sharing.switchOn
                sharing: section.sharing
                title: section.device.clipboardRowTitle
            }
        }
        ThisDeviceNote {
            objectName: "clipboardLastNote"
            visible: section.sharing.switchOn && section.sharing.hasNote
            text: ToviWords.text(section.sharing.noteText)
            warning: section.sharing.noteWarning
            bottomPadding: -6
            Accessible.ignored: true
        }
        ThisDeviceNote { text: ToviWords.text(section.device.clipboardFootnote(section.sharing.switchOn)) }
        Item { width: 1; height: 14 }
    }

    // Three-finger gestures.
    ThisDeviceBlock {
        ToviToggle {
            objectName: "gesturesSwitch"
            x: 14
            width: parent.width - 28
            text: "三指手勢"
            checked: section.device.gesturesOn
            onToggled: section.device.gesturesOn = checked
        }
        Repeater {
            model: section.device.gesturesOn && section.device.gesturesTaken ? section.device.gestureRows : []
            delegate: Column {
                required property var modelData
                width: parent.width
                ThisDeviceDivider {}
                GestureRow { entry: modelData; perform: name => section.device.perform(name) }
            }
        }
    }
    ThisDeviceNote { objectName: "gesturesNote"; text: section.device.gesturesFooter }
    Item { width: 1; height: 14 }

    // The app lock.
    ThisDeviceBlock {
        ToviToggle {
            objectName: "appLockSwitch"
            x: 14
            width: parent.width - 28
            text: "Face ID／密碼安全鎖"
            checked: section.appLock.enabled
            onToggled: section.appLock.enabled = checked
        }
        ThisDeviceDivider { visible: section.appLock.enabled }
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
        ThisDeviceDivider { visible: section.appLock.enabled }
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
    ThisDeviceNote { text: "切換到背景或超過時間回來時，需驗證本機 Face ID／Touch ID 或密碼才能繼續操作。" }
}
