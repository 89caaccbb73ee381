// A numbered step: the number as two digits at least on a butter panel, then the title. Only the
// title is read aloud.
import QtQuick
import Tovi.Interface
import QtQuick.Layouts

RowLayout {
    id: step
    property int number: 1
    property string title
    property bool dark: ToviStyle.dark
    property color titleColor: ToviStyle.ink(dark)

    spacing: 10
    Accessible.name: title

    ToviPixelPanel {
        Layout.preferredWidth: 34
        Layout.preferredHeight: 34
        Layout.alignment: Qt.AlignVCenter
        tone: "butter"
        unit: 2
        dark: step.dark
        Accessible.ignored: true
        Text {
            objectName: "stepNumber"
            anchors.fill: parent
            text: step.number < 10 && step.number >= 0 ? "0" + step.number : String(step.number)
            font: ToviStyle.font(16)
            color: ToviStyle.ink(step.dark)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: step.title
        font: ToviStyle.font(20)
        color: step.titleColor
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
