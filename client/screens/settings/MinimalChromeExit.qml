// The one control over the picture in the side-monitor mode: it brings the controls back.
import QtQuick
import Tovi.Interface
import QtQuick.Templates as T
import Tovi.Screens

T.Button {
    id: exit
    Keys.onReturnPressed: exit.clicked()
    Keys.onEnterPressed: exit.clicked()
    ToviFocusRing {}
    objectName: "minimalChromeExit"
    padding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.name: "顯示控制列"
    anchors.margins: 10
    contentItem: Text { text: "⤡"; font.pixelSize: 13; font.bold: true; color: Qt.rgba(1, 1, 1, 0.85) }
    background: Rectangle { radius: height / 2; color: Qt.rgba(0, 0, 0, 0.45) }
}
