// A segmented picker for a few short choices: one segment per choice, the selected ones on a sky
// panel. A tap writes the segment's value, also when it is already selected (`chosen` fires each
// time). Segments never wrap or truncate: a long label widens its segment.
import QtQuick
import Tovi.Interface
import QtQuick.Layouts
import QtQuick.Templates as T

ColumnLayout {
    id: picker

    property string title
    property var selection
    property var choices: []
    property bool showsTitle: true
    property bool dark: ToviStyle.dark

    signal chosen(var value)

    function choose(index) {
        const value = choices[index][1]
        selection = value
        chosen(value)
    }

    spacing: 8

    Text {
        visible: picker.showsTitle
        text: picker.title
        font: ToviStyle.font(17)
        color: ToviStyle.ink(picker.dark)
        textFormat: Text.PlainText
    }

    Row {
        spacing: 6
        Repeater {
            model: picker.choices.length
            delegate: T.Button {
                id: segment
                required property int index
                readonly property bool selected: picker.choices[index][1] === picker.selection
                objectName: "segment" + index
                text: String(picker.choices[index][0])
                leftPadding: 12
                rightPadding: 12
                implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: Math.max(44, implicitContentHeight)
                Accessible.name: picker.title + "：" + text
                Accessible.selected: selected
                onClicked: picker.choose(index)
                contentItem: Text {
                    text: segment.text
                    font: ToviStyle.font(16)
                    color: ToviStyle.ink(picker.dark)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }
                background: ToviPixelPanel {
                    objectName: "segmentPanel"
                    tone: segment.selected ? "sky" : "paper"
                    unit: 2
                    dark: picker.dark
                }
            }
        }
    }
}
