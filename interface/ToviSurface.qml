// A card: the content with 20 pt of padding on every side over a pixel panel of unit 3.
import QtQuick
import Tovi.Interface

Item {
    id: surface
    property string tone: "paper"
    property bool dark: ToviStyle.dark
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 40
    implicitHeight: holder.childrenRect.height + 40

    ToviPixelPanel {
        anchors.fill: parent
        tone: surface.tone
        unit: 3
        dark: surface.dark
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: 20
    }
}
