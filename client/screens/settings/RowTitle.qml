// A row's title with its pending spinner.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Row {
    property alias text: label.text
    property bool pending: false
    spacing: 6
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        font: ToviStyle.font(16)
        color: StreamPalette.text
        textFormat: Text.PlainText
    }
    PendingSpinner { anchors.verticalCenter: parent.verticalCenter; shown: parent.pending }
}
