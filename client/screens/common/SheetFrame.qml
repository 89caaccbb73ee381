// A sheet over a screen: a dimmed scrim, then a panel on the kit's backdrop with a bar holding the
// sheet's title and its one button (at the leading end for a cancellation, else at the trailing
// end), and below the bar the sheet's content in one scrolling column. A click on the scrim or Esc
// dismisses it as the desktop's own gesture would, unless `dismissable` is off.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Item {
    id: sheet
    property string title
    property string buttonText: "完成"
    property string buttonName: "sheetDone"
    // The button stands in the cancellation place (leading) rather than the confirmation place.
    property bool buttonLeading: false
    property bool dismissable: true
    property real maxWidth: 600
    property real padding: 24
    property alias spacing: column.spacing
    property alias flickable: scroller
    default property alias content: column.data
    signal buttonClicked()
    signal dismissed()

    anchors.fill: parent
    z: 10

    Rectangle {
        anchors.fill: parent
        color: "#80000000"
        Accessible.ignored: true
        MouseArea {
            anchors.fill: parent
            onClicked: if (sheet.dismissable) sheet.dismissed()
            onWheel: (wheel) => wheel.accepted = true
        }
    }
    EscapeKey { onTriggered: if (sheet.dismissable) sheet.dismissed() }

    Item {
        id: panel
        objectName: sheet.objectName + ".panel"
        width: Math.min(sheet.width - 32, sheet.maxWidth + 2 * sheet.padding + 40)
        height: sheet.height - 32
        anchors.centerIn: parent
        clip: true
        // Clicks inside the panel never reach the scrim.
        MouseArea { anchors.fill: parent }

        ToviBackdrop { anchors.fill: parent; dark: ToviStyle.dark }

        Rectangle {
            id: bar
            width: parent.width
            height: 56
            color: ToviStyle.canvas(ToviStyle.dark)
            Text {
                objectName: "sheetTitle"
                anchors.centerIn: parent
                width: parent.width - 2 * (button.width + 24)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: sheet.title
                font: ToviStyle.font(17)
                color: ToviStyle.ink(ToviStyle.dark)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToviButton {
                id: button
                objectName: sheet.buttonName
                anchors.verticalCenter: parent.verticalCenter
                x: sheet.buttonLeading ? 12 : parent.width - width - 12
                text: sheet.buttonText
                tone: "mint"
                compact: true
                onClicked: sheet.buttonClicked()
            }
            Rectangle { width: parent.width; height: 1; anchors.bottom: parent.bottom; color: ToviStyle.line(ToviStyle.dark); opacity: 0.4 }
        }

        Flickable {
            id: scroller
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: column.height + 2 * sheet.padding
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            clip: true
            Controls.ScrollIndicator.vertical: Controls.ScrollIndicator {}
            // Content that shrank (a closed disclosure) pulls the view back within it.
            onContentHeightChanged: if (contentY > Math.max(0, contentHeight - height)) contentY = Math.max(0, contentHeight - height)
            Column {
                id: column
                y: sheet.padding
                width: Math.min(sheet.maxWidth, scroller.width - 2 * sheet.padding)
                x: (scroller.width - width) / 2
                spacing: 24
            }
        }
    }
}
