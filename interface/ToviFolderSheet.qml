// The kit's own folder chooser, for desktops that offer no folder dialog: the folder shown is the
// one chosen. Its path can be typed (Return goes there), a row goes into that folder, "上一層" goes
// out of it; the accept button takes the folder shown, or a typed one. Esc or a click beside the
// card cancels.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface

Controls.Popup {
    id: sheet
    property string title
    property string acceptLabel: "選擇"
    property string rejectLabel: "取消"
    // The folder shown, always an existing local one while open.
    property url folder
    property var folders: []
    property string problem: ""
    property bool chose: false
    signal chosen(url folder)
    signal cancelled()

    function start(at) {
        chose = false
        go(ToviFolders.existing(at))
        open()
        list.forceActiveFocus()
    }
    function go(to) {
        folder = to
        folders = ToviFolders.subfolders(to)
        list.currentIndex = folders.length > 0 ? 0 : -1
        path.text = ToviFolders.shown(to)
        problem = ""
    }
    function goTyped() {
        const found = ToviFolders.typed(path.text, folder)
        if (found.toString().length === 0) {
            problem = "找不到這個資料夾"
            return false
        }
        go(found)
        return true
    }
    function goUp() {
        const up = ToviFolders.parentOf(folder)
        if (up.toString().length > 0) go(up)
    }
    function choose() {
        // A path typed but not yet gone to is the one meant.
        if (path.text !== ToviFolders.shown(folder) && !goTyped()) return
        chose = true
        close()
        chosen(folder)
    }

    // Given by the picker: the window's content item.
    anchors.centerIn: parent
    width: Math.min(560, (parent ? parent.width : 560) - 32)
    height: Math.min(520, (parent ? parent.height : 520) - 32)
    modal: true
    focus: true
    padding: 0
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
    Controls.Overlay.modal: Rectangle { color: "#80000000" }
    background: Item {}
    onClosed: if (!chose) cancelled()

    contentItem: ToviSurface {
        id: card
        tone: "paper"
        readonly property color ink: ToviStyle.ink(ToviStyle.dark)

        Column {
            id: top
            width: parent.width
            spacing: 12
            Text {
                objectName: "folderSheetTitle"
                width: parent.width
                text: sheet.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: ToviStyle.font(18)
                color: card.ink
            }
            Row {
                width: parent.width
                spacing: 10
                ToviButton {
                    id: up
                    objectName: "folderUp"
                    compact: true
                    text: "上一層"
                    enabled: ToviFolders.parentOf(sheet.folder).toString().length > 0
                    onClicked: sheet.goUp()
                }
                Controls.TextField {
                    id: path
                    objectName: "folderPath"
                    width: parent.width - up.width - parent.spacing
                    anchors.verticalCenter: up.verticalCenter
                    Accessible.name: "資料夾路徑"
                    onAccepted: if (sheet.goTyped()) list.forceActiveFocus()
                    onTextEdited: sheet.problem = ""
                    font: ToviStyle.font(15)
                    color: card.ink
                    selectionColor: Qt.alpha(card.ink, 0.3)
                    selectedTextColor: card.ink
                    background: Rectangle {
                        implicitHeight: 40
                        color: ToviStyle.card(ToviStyle.dark)
                        border.color: path.activeFocus ? (ToviStyle.dark ? "#8FD3FF" : "#1660C8") : ToviStyle.line(ToviStyle.dark)
                        border.width: 2
                    }
                }
            }
            Text {
                objectName: "folderProblem"
                width: parent.width
                visible: text.length > 0
                text: sheet.problem
                textFormat: Text.PlainText
                font: ToviStyle.font(14)
                color: card.ink
            }
        }

        ListView {
            id: list
            objectName: "folderList"
            y: top.height + 12
            width: parent.width
            height: parent.height - y - buttons.height - 16
            clip: true
            model: sheet.folders
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            Accessible.role: Accessible.List
            Accessible.name: "資料夾"
            Keys.onReturnPressed: if (currentIndex >= 0) sheet.go(sheet.folders[currentIndex].url)
            Keys.onEnterPressed: if (currentIndex >= 0) sheet.go(sheet.folders[currentIndex].url)
            Keys.onSpacePressed: if (currentIndex >= 0) sheet.go(sheet.folders[currentIndex].url)
            Keys.onBackPressed: sheet.goUp()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Backspace || (event.key === Qt.Key_Up && (event.modifiers & Qt.AltModifier))) {
                    sheet.goUp()
                    event.accepted = true
                }
            }
            Controls.ScrollBar.vertical: Controls.ScrollBar {}

            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                objectName: "folderRow:" + modelData.name
                width: ListView.view.width
                height: 40
                color: ListView.isCurrentItem && list.activeFocus ? Qt.alpha(card.ink, 0.12)
                     : hover.hovered ? Qt.alpha(card.ink, 0.06) : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.name
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.right: chevron.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font: ToviStyle.font(16)
                    color: card.ink
                }
                ToviChevron {
                    id: chevron
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    rotation: -90
                    color: ToviStyle.secondary(ToviStyle.dark)
                }
                HoverHandler { id: hover }
                TapHandler {
                    onTapped: {
                        list.currentIndex = row.index
                        sheet.go(row.modelData.url)
                    }
                }
            }
            Text {
                objectName: "folderEmpty"
                anchors.centerIn: parent
                visible: list.count === 0
                text: "這裡沒有其他資料夾"
                font: ToviStyle.font(15)
                color: ToviStyle.secondary(ToviStyle.dark)
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 12
            ToviButton {
                objectName: "folderReject"
                compact: true
                text: sheet.rejectLabel
                onClicked: sheet.close()
            }
            ToviButton {
                objectName: "folderAccept"
                compact: true
                tone: "mint"
                text: sheet.acceptLabel
                Accessible.description: ToviFolders.shown(sheet.folder)
                onClicked: sheet.choose()
            }
        }
    }
}
