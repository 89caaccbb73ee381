// The connect screen's last line: what the program is, and "關於", which opens the about sheet.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Item {
    id: footer
    objectName: "connectFooter"
    signal about()
    implicitHeight: 44 + 6

    Text {
        anchors.left: parent.left
        y: 6 + (44 - height) / 2
        width: parent.width - aboutButton.width - 8
        elide: Text.ElideRight
        text: "免費使用 · 你的裝置直接連線"
        font: ToviStyle.font(14)
        color: ToviStyle.secondary(ToviStyle.dark)
    }
    Controls.AbstractButton {
        id: aboutButton
        Keys.onReturnPressed: aboutButton.clicked()
        Keys.onEnterPressed: aboutButton.clicked()
        ToviFocusRing {}
        objectName: "tovi.about"
        anchors.right: parent.right
        y: 6
        implicitWidth: Math.max(44, aboutText.implicitWidth)
        implicitHeight: 44
        Accessible.role: Accessible.Button
        Accessible.name: "關於"
        contentItem: Text {
            id: aboutText
            text: "關於"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: ToviStyle.font(14)
            color: ToviStyle.secondary(ToviStyle.dark)
        }
        onClicked: footer.about()
    }
}
