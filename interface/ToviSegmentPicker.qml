// A segmented picker for a few short choices: one segment per choice, the selected ones on a sky
// panel. A tap writes the segment's value, also when it is already selected (`chosen` fires each
// time). Segments never wrap or truncate: a long label widens its segment, and segments that do not
// fit in `maxWidth` side by side go on in a second line.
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
    // The room the segments have; unbounded unless the place that holds the picker says.
    property real maxWidth: Infinity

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

    Flow {
        id: segments
        spacing: 6
        // Side by side when they fit, else wrapped at the room given.
        readonly property real oneLine: {
            let sum = 0
            for (let i = 0; i < segmentItems.count; ++i) {
                const item = segmentItems.itemAt(i)
                if (item) sum += item.implicitWidth + (i > 0 ? spacing : 0)
            }
            return sum
        }
        Layout.preferredWidth: Math.min(oneLine, picker.maxWidth)
        width: Layout.preferredWidth
        Repeater {
            id: segmentItems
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
                Keys.onReturnPressed: segment.clicked()
                Keys.onEnterPressed: segment.clicked()
                ToviFocusRing { radius: 4 }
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
