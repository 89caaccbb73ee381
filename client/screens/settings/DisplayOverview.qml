// "所有螢幕": a grid of the Mac's displays with live previews while the window is shown; a tap
// picks that display and closes the overview. Previews stop, and are forgotten, when it closes.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

SettingsSheet {
    id: sheet
    required property var panel
    readonly property var displays: panel.displayMenu.displays || []
    readonly property bool foreground: Qt.application.state !== Qt.ApplicationHidden
                                       && Qt.application.state !== Qt.ApplicationSuspended
    objectName: "displayOverview"
    title: "所有螢幕"
    closeText: "關閉"
    onOpened: panel.watchDisplays(foreground)
    onForegroundChanged: if (opened) panel.watchDisplays(foreground)
    onClosed: panel.watchDisplays(false)

    GridView {
        id: grid
        anchors.fill: parent
        clip: true
        readonly property int columns: Math.max(1, Math.floor(width / 245))
        cellWidth: width / columns
        cellHeight: cellWidth * 9 / 16 + 44
        model: sheet.displays
        Controls.ScrollBar.vertical: Controls.ScrollBar {}
        delegate: T.Button {
            id: cell
            Keys.onReturnPressed: cell.clicked()
            Keys.onEnterPressed: cell.clicked()
            ToviFocusRing {}
            required property var modelData
            objectName: "overview." + modelData.id
            width: grid.cellWidth - 12
            height: grid.cellHeight - 12
            Accessible.name: modelData.name
            onClicked: {
                sheet.panel.chooseDisplay(modelData.id)
                sheet.close()
            }
            background: Item {}
            contentItem: Column {
                spacing: 6
                Rectangle {
                    width: cell.width
                    height: width * 9 / 16
                    color: "black"
                    Image {
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        cache: false
                        source: { sheet.panel.previewSerial; return sheet.panel.previewURL(cell.modelData.id) }
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: !cell.modelData.preview
                        text: "等待預覽"
                        color: "white"
                        font: ToviStyle.font(14)
                    }
                }
                Text {
                    width: cell.width
                    text: (cell.modelData.current ? "✔ " : "▭ ") + cell.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: ToviStyle.font(15)
                    color: StreamPalette.text
                }
            }
        }
    }
}
