// An app's icon cut with the pixel shape, or its first two characters on the fallback colour.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: icon
    property string source
    property string name
    // The first two user-perceived characters of the name.
    property string initials
    property real size: 32
    property real fontSize: 12
    width: size
    height: size

    ToviPixelShape {
        anchors.fill: parent
        unit: 2
        color: StreamPalette.iconFallback
        visible: picture.status !== Image.Ready
    }
    Text {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: icon.initials
        textFormat: Text.PlainText
        font: ToviStyle.fixedFont(icon.fontSize)
        color: StreamPalette.text
    }
    Image {
        id: picture
        anchors.fill: parent
        source: icon.source
        visible: status === Image.Ready
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(icon.size * 2, icon.size * 2)
        smooth: true
        layer.enabled: visible
    }
}
