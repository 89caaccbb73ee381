// The warning line of one pairing problem: the translated wording beside a warning sign, in
// orange. The problem's own wording is what a screen reader is given.
import QtQuick
import Tovi.Interface

Row {
    id: line
    required property string text
    spacing: 6
    objectName: "problemLine"
    Accessible.role: Accessible.StaticText
    Accessible.name: line.text

    Text {
        text: "\u26A0"
        font: ToviStyle.font(16)
        color: "#e8772e"
        Accessible.ignored: true
    }
    Text {
        width: Math.max(0, (line.parent ? line.parent.width : 300) - 28)
        text: ToviWords.text(line.text)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(16)
        color: "#e8772e"
    }
}
