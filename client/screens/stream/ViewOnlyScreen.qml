// A session in view-only mode: the Mac's picture in its canvas (fitted, zoomed or 1:1, with the
// pan bar), which takes no clicks, keys or touches, under a header with the tools menu and the
// button that ends the viewing. The menu's entries and what they do come from the session.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Rectangle {
    id: screen
    required property var session
    color: "black"
    objectName: "viewOnlyScreen"

    readonly property var toolEntries: screen.session.viewOnlyTools
    function tool(action) {
        for (const entry of screen.toolEntries)
            if (entry.action === action) return entry
        return null
    }

    // One entry of the tools menu, left out (no room taken) while the session does not offer it.
    component ToolItem: ToviMenuItem {
        required property string name
        readonly property var entry: screen.tool(name)
        objectName: "tool." + name
        indented: true
        visible: entry !== null
        height: visible ? implicitHeight : 0
        text: entry ? entry.title : ""
        checkable: entry ? entry.checkable : false
        checked: entry ? entry.checked : false
        enabled: entry ? entry.enabled : false
        onTriggered: {
            screen.session.viewOnlyTool(name)
            // A switch follows the session again, not its own click.
            checked = Qt.binding(() => entry ? entry.checked : false)
        }
    }

    Item {
        id: header
        x: 12
        y: 8
        width: screen.width - 24
        height: 48
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u{1F441} 僅觀看"
            font: ToviStyle.font(17)
            color: "white"
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            // The Mac's displays, when it has more than one or has sent its virtual screens.
            ToviDisplayMenu {
                anchors.verticalCenter: parent.verticalCenter
                panel: screen.session.settingsPanel
                dark: true
                visible: panel.displayMenu.shownInViewOnly || false
            }
            ToviButton {
                objectName: "toolsMenuButton"
                compact: true
                dark: true
                text: "工具"
                onClicked: tools.open()
                ColorModeMenu {
                    id: colorModes
                    panel: screen.session.settingsPanel
                    x: parent.width - width
                    y: parent.height
                }
                ToviMenu {
                    id: tools
                    objectName: "toolsMenu"
                    // Opens under its button, right edges aligned, so it stays in the window.
                    x: parent.width - width
                    width: 300 // the longest title whole, "4:4:4 全色彩（高頻寬）" among them
                    y: parent.height
                    ToolItem { name: "stats" }
                    ToolItem { name: "actualPixels" }
                    ToolItem { name: "audio" }
                    ToolItem { name: "screenshot" }
                    ToviMenuItem {
                        objectName: "tool.colorMode"
                        indented: true
                        visible: screen.tool("colorMode") !== null
                        height: visible ? implicitHeight : 0
                        enabled: visible && !(screen.session.settingsPanel.colour.recording || false)
                        text: "色彩模式…"
                        onTriggered: colorModes.popup()
                    }
                    ToolItem { name: "fullColor" }
                    ToolItem { name: "recording" }
                }
            }
            ToviButton {
                objectName: "endViewing"
                compact: true
                dark: true
                text: "結束觀看"
                onClicked: screen.session.disconnect()
            }
        }
    }
    StreamPicture {
        objectName: "viewOnlyPicture"
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: screen.session.screenModel
        takesInput: false
    }
    // Why the last colour-mode pick did not take, over the top of the picture.
    Rectangle {
        objectName: "viewOnlyColourError"
        readonly property string text: screen.session.settingsPanel.colour.error || ""
        visible: text.length > 0
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(colourError.implicitWidth, screen.width - 64) + 24
        height: colourError.implicitHeight + 12
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.65)
        Text {
            id: colourError
            anchors.centerIn: parent
            width: Math.min(implicitWidth, screen.width - 64)
            text: parent.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(14)
            color: "#FF9F0A"
        }
    }
}
