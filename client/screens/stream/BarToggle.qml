// The corner button over the whole Mac screen that brings the bar back and puts it away again:
// a pixel sliders glyph while the bar is away, a pixel chevron while it shows, and its help text
// beside it under the mouse.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: toggle
    property bool expanded: false
    signal toggled()
    readonly property string help: expanded ? "隱藏控制列" : "顯示控制列"
    width: 44
    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: help
    activeFocusOnTab: true
    Keys.onReturnPressed: toggle.toggled()
    Keys.onEnterPressed: toggle.toggled()
    Keys.onSpacePressed: toggle.toggled()
    ToviFocusRing {}

    ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 2; dark: ToviStyle.dark }

    // Three slider tracks with their knobs at different places (cells of 2 points).
    Item {
        anchors.centerIn: parent
        width: 20
        height: 18
        visible: !toggle.expanded
        Repeater {
            model: [{ y: 2, knob: 12 }, { y: 8, knob: 4 }, { y: 14, knob: 10 }]
            delegate: Item {
                Rectangle { x: 0; y: modelData.y; width: 20; height: 2; color: StreamPalette.text }
                Rectangle { x: modelData.knob; y: modelData.y - 2; width: 4; height: 6; color: StreamPalette.text }
            }
        }
    }
    // A chevron pointing up, in steps of 2 points.
    Item {
        anchors.centerIn: parent
        width: 18
        height: 10
        visible: toggle.expanded
        Repeater {
            model: 5
            delegate: Item {
                Rectangle { x: 8 - 2 * index; y: 2 * index; width: 2; height: 2; color: StreamPalette.text }
                Rectangle { x: 8 + 2 * index; y: 2 * index; width: 2; height: 2; color: StreamPalette.text }
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: toggle.toggled()
    }
    Item {
        visible: area.containsMouse
        anchors.right: parent.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: helpText.implicitWidth + 16
        height: 28
        ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 2; dark: ToviStyle.dark }
        Text {
            id: helpText
            anchors.centerIn: parent
            text: toggle.help
            textFormat: Text.PlainText
            font: ToviStyle.font(13)
            color: StreamPalette.text
        }
    }
}
