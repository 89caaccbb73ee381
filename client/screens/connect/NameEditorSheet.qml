// The connect screen's name editor, an alert over the screen: a group's name (new or renamed) or
// a saved Mac's nickname. Save stays off while the text may not be saved; either button, or Esc,
// closes it. Saving a group asks the list to show that group.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Rectangle {
    id: sheet
    required property var session
    // The editor worked on ({kind, group, move, macID}), or null while closed.
    property var editor: null
    property alias draft: field.text
    signal closed()
    signal showFilter(string filter)

    objectName: "nameSheet"
    visible: editor !== null
    color: "#80000000"
    readonly property string title: ConnectRules.editorTitle(editor ? editor : ({}))
    readonly property bool allowed: editor !== null && session.nameAllowed(editor, field.text)

    onVisibleChanged: if (visible) field.takeFocus()
    MouseArea { anchors.fill: parent }

    ToviSurface {
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 40)
        tone: "paper"
        Column {
            width: parent.width
            spacing: 14
            Keys.onEscapePressed: sheet.closed()
            Text {
                objectName: "nameSheetTitle"
                text: sheet.title
                textFormat: Text.PlainText
                font: ToviStyle.font(18)
                color: ToviStyle.ink(ToviStyle.dark)
            }
            PairingField {
                id: field
                objectName: "nameField"
                width: parent.width
                prompt: sheet.title
                label: sheet.title
                // Return saves, as "儲存" does, when the name may be saved.
                onSubmitted: if (saveButton.enabled) saveButton.clicked()
            }
            Row {
                spacing: 12
                ToviButton {
                    objectName: "nameCancel"
                    text: "取消"
                    onClicked: sheet.closed()
                }
                ToviButton {
                    id: saveButton
                    objectName: "saveName"
                    text: "儲存"
                    tone: "mint"
                    enabled: sheet.allowed
                    onClicked: {
                        const filter = sheet.session.saveName(sheet.editor, field.text)
                        sheet.closed()
                        if (filter.length > 0) sheet.showFilter(filter)
                    }
                }
            }
        }
    }
}
