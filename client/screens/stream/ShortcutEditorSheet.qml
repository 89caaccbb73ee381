// The custom-shortcut editor, a sheet over the stream: compose a chord from a key and modifiers,
// name it (or keep the default title) and add it to the bar; delete saved ones. It stays open
// after adding, so the new shortcut shows at once below and on the bar behind it. "完成" or Esc
// closes it; each opening starts afresh.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.Popup {
    id: sheet
    required property var store

    property string title: ""
    property int selectedUsage: 41
    property bool useCommand: true
    property bool useOption: false
    property bool useControl: false
    property bool useShift: false
    readonly property string defaultLabel: ShortcutEditor.label(selectedUsage, useCommand, useOption, useControl, useShift)
    readonly property bool dark: ToviStyle.dark

    objectName: "shortcutEditor"
    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, (parent ? parent.width : 460) - 40)
    height: Math.min(content.implicitHeight + topPadding + bottomPadding, (parent ? parent.height : 600) - 40)
    modal: true
    focus: true
    padding: 20
    closePolicy: Controls.Popup.CloseOnEscape
    Controls.Overlay.modal: Rectangle { color: "#80000000" }
    background: ToviSurface { tone: "paper" }

    onAboutToShow: {
        title = ""
        selectedUsage = 41
        useCommand = true
        useOption = false
        useControl = false
        useShift = false
        keyPicker.currentIndex = keyPicker.indexOfValue(41)
        nameField.forceActiveFocus()
    }

    function addShortcut() {
        const name = sheet.title.trim().length === 0 ? sheet.defaultLabel : sheet.title
        sheet.store.addShortcut(name, sheet.selectedUsage,
                                ShortcutEditor.modifierBits(sheet.useCommand, sheet.useOption, sheet.useControl, sheet.useShift))
        sheet.title = ""
    }

    contentItem: Flickable {
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: content
            width: parent.width
            spacing: 12

            // The navigation bar: the title, and "完成" at the trailing edge.
            Item {
                width: parent.width
                height: done.implicitHeight
                Text {
                    anchors.centerIn: parent
                    text: "自訂快捷鍵"
                    font: ToviStyle.font(19)
                    color: ToviStyle.ink(sheet.dark)
                }
                ToviButton {
                    id: done
                    objectName: "shortcutEditorDone"
                    anchors.right: parent.right
                    compact: true
                    text: "完成"
                    onClicked: sheet.close()
                }
            }

            SectionHeading { text: "新增快捷鍵" }
            Controls.TextField {
                id: nameField
                objectName: "shortcutTitle"
                width: parent.width
                text: sheet.title
                onTextEdited: sheet.title = text
                placeholderText: "顯示名稱（選填，預設 " + sheet.defaultLabel + "）"
                placeholderTextColor: ToviStyle.secondary(sheet.dark)
                color: ToviStyle.ink(sheet.dark)
                font: ToviStyle.font(16)
                padding: 10
                background: ToviPixelPanel { tone: "sky"; unit: 2; dark: sheet.dark }
                Keys.onReturnPressed: sheet.addShortcut()
                Keys.onEnterPressed: sheet.addShortcut()
            }
            Row {
                width: parent.width
                spacing: 12
                Text {
                    width: parent.width - keyPicker.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "主要按鍵"
                    font: ToviStyle.font(17)
                    color: ToviStyle.ink(sheet.dark)
                }
                Controls.ComboBox {
                    id: keyPicker
                    objectName: "shortcutKey"
                    width: 170
                    model: ShortcutEditor.keys
                    textRole: "name"
                    valueRole: "usage"
                    font: ToviStyle.font(16)
                    Accessible.name: "主要按鍵"
                    onActivated: sheet.selectedUsage = currentValue
                    // In the kit's colours: the sky panel, its ink, the chevron; the list on paper.
                    palette.window: ToviStyle.card(sheet.dark)
                    palette.base: ToviStyle.card(sheet.dark)
                    palette.text: ToviStyle.ink(sheet.dark)
                    palette.windowText: ToviStyle.ink(sheet.dark)
                    palette.buttonText: ToviStyle.ink(sheet.dark)
                    palette.highlight: ToviStyle.tone("mint", sheet.dark)
                    palette.highlightedText: ToviStyle.ink(sheet.dark)
                    palette.light: ToviStyle.tone("sky", sheet.dark)
                    palette.midlight: ToviStyle.tone("sky", sheet.dark)
                    palette.mid: ToviStyle.line(sheet.dark)
                    palette.dark: ToviStyle.line(sheet.dark)
                    contentItem: Text {
                        leftPadding: 12
                        rightPadding: 28
                        text: keyPicker.displayText
                        font: keyPicker.font
                        color: ToviStyle.ink(sheet.dark)
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    indicator: ToviChevron {
                        x: keyPicker.width - width - 12
                        anchors.verticalCenter: parent.verticalCenter
                        color: ToviStyle.ink(sheet.dark)
                    }
                    background: ToviPixelPanel {
                        implicitHeight: 40
                        tone: "sky"
                        unit: 2
                        dark: sheet.dark
                    }
                }
            }
            ToviToggle { objectName: "useCommand"; width: parent.width; text: "⌘ Command"; checked: sheet.useCommand; onToggled: sheet.useCommand = checked }
            ToviToggle { objectName: "useOption"; width: parent.width; text: "⌥ Option"; checked: sheet.useOption; onToggled: sheet.useOption = checked }
            ToviToggle { objectName: "useControl"; width: parent.width; text: "⌃ Control"; checked: sheet.useControl; onToggled: sheet.useControl = checked }
            ToviToggle { objectName: "useShift"; width: parent.width; text: "⇧ Shift"; checked: sheet.useShift; onToggled: sheet.useShift = checked }
            ToviButton {
                objectName: "addToBar"
                text: "加入快捷鍵列"
                tone: "mint"
                onClicked: sheet.addShortcut()
            }

            SectionHeading {
                visible: sheet.store.customShortcuts.length > 0
                text: "已儲存的自訂快捷鍵"
            }
            Repeater {
                model: sheet.store.customShortcuts
                delegate: Item {
                    required property var modelData
                    width: content.width
                    height: remove.implicitHeight
                    Text {
                        anchors.left: parent.left
                        anchors.right: remove.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: ToviStyle.font(17)
                        color: ToviStyle.ink(sheet.dark)
                    }
                    ToviButton {
                        id: remove
                        objectName: "removeShortcut_" + modelData.title
                        anchors.right: parent.right
                        compact: true
                        tone: "rose"
                        text: "刪除"
                        Accessible.name: "刪除 " + modelData.title
                        onClicked: sheet.store.removeShortcut(modelData.id)
                    }
                }
            }
        }
    }

    component SectionHeading: Text {
        topPadding: 6
        font: ToviStyle.font(14)
        color: ToviStyle.secondary(sheet.dark)
    }
}
