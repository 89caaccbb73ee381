// The warning line of one pairing problem: the translated wording beside a warning sign, in
// orange. A screen reader is given the problem's own wording, as one alert, each time the line
// comes on screen and each time its wording changes while shown.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Row {
    id: line
    required property string text
    spacing: 6
    objectName: "problemLine"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: line.text

    // What was last spoken while the line was shown ("" once it is hidden).
    property string spoken: ""
    function speak() {
        if (!line.visible) {
            line.spoken = ""
        } else if (line.text.length > 0 && line.text !== line.spoken) {
            line.spoken = line.text
            Announcer.post(line, line.text)
        }
    }
    onVisibleChanged: speak()
    onTextChanged: speak()
    Component.onCompleted: speak()

    Text {
        text: "\u26A0"
        font: ToviStyle.font(16)
        color: "#e8772e"
        Accessible.ignored: true
    }
    Text {
        objectName: "problemWords"
        width: Math.max(0, (line.parent ? line.parent.width : 300) - 28)
        text: ToviWords.text(line.text)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(16)
        color: "#e8772e"
        Accessible.ignored: true
    }
}
