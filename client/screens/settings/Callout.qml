// A warning on a butter panel, with an optional button under it.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

Item {
    id: callout
    property string text
    property string buttonTitle
    property string buttonSpoken
    property bool hasButton: false
    signal pressed()
    width: parent ? parent.width : 0
    implicitHeight: box.implicitHeight + 10
    height: implicitHeight

    Item {
        id: box
        width: parent.width
        implicitHeight: column.implicitHeight + 24
        height: implicitHeight
        ToviPixelPanel { anchors.fill: parent; tone: "butter"; unit: 2; dark: ToviStyle.dark }
        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
            Row {
                width: parent.width
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: callout.text
                Text { id: sign; text: "⚠"; font: ToviStyle.font(14); color: "#FF9500"; Accessible.ignored: true }
                Text {
                    objectName: "calloutText"
                    width: parent.width - sign.width - 8
                    text: callout.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(14)
                    color: StreamPalette.text
                }
            }
            T.Button {
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                ToviFocusRing {}
                objectName: "calloutButton"
                visible: callout.hasButton
                width: parent.width
                implicitHeight: Math.max(44, buttonLabel.implicitHeight + 12)
                Accessible.name: callout.buttonSpoken
                onClicked: callout.pressed()
                background: ToviPixelPanel { tone: "butter"; unit: 2; dark: ToviStyle.dark }
                contentItem: Text {
                    id: buttonLabel
                    leftPadding: 12
                    rightPadding: 12
                    text: callout.buttonTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                    font: ToviStyle.font(14)
                    color: StreamPalette.accent
                }
            }
        }
    }
}
