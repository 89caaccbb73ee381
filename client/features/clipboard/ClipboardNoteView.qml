// A clipboard note over the stream: a check for news, an orange warning sign for a failure,
// and the note's words; one element for the screen reader, named by the spoken words.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: note

    required property string text
    required property string spoken
    required property bool warning
    // The widest the note may grow; its words wrap beyond.
    property real maxWidth: 10000

    implicitWidth: sign.width + row.spacing + words.width + 28
    implicitHeight: row.implicitHeight + 18
    Accessible.role: Accessible.StaticText
    Accessible.name: ToviWords.text(spoken)

    ClipboardPanel { anchors.fill: parent }
    Row {
        id: row
        x: 14
        y: 9
        spacing: 8
        Canvas {
            id: sign
            width: 15
            height: 15
            y: words.y + words.baselineOffset - 12
            onPaint: {
                const c = getContext("2d")
                c.reset()
                if (note.warning) {
                    c.fillStyle = "#FF9500"
                    c.beginPath(); c.moveTo(7.5, 0.5); c.lineTo(15, 14.5); c.lineTo(0, 14.5); c.closePath(); c.fill()
                    c.fillStyle = "black"
                    c.fillRect(6.7, 4.5, 1.6, 5.5); c.fillRect(6.7, 11.2, 1.6, 1.6)
                } else {
                    c.fillStyle = StreamPalette.accent
                    c.beginPath(); c.arc(7.5, 7.5, 7.5, 0, 2 * Math.PI); c.fill()
                    c.strokeStyle = StreamPalette.bar
                    c.lineWidth = 2
                    c.beginPath(); c.moveTo(4, 7.8); c.lineTo(6.6, 10.4); c.lineTo(11.2, 4.8); c.stroke()
                }
            }
            Connections {
                target: note
                function onWarningChanged() { sign.requestPaint() }
            }
        }
        Text {
            id: words
            width: Math.min(implicitWidth, Math.max(40, note.maxWidth - 28 - sign.width - row.spacing))
            text: ToviWords.text(note.text)
            font: ToviStyle.font(14)
            color: StreamPalette.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
