// The floating clipboard panel over the stream: the current note when there is one, else the
// offer to paste this device's clipboard on the Mac, else nothing. Reports to the sharing whether
// the offer can really be seen, which drives its visible-time clock: the clock also stands still
// while the pointer rests on the offer, so it never goes from under a pointer about to click.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: chip

    required property var sharing
    // Whether the screen around it is shown (the chip counts time only while it can be seen).
    property bool screenShown: true

    readonly property bool noteShown: sharing.hasNote
    readonly property bool offerShown: !noteShown && sharing.chip

    objectName: "clipboardChip"
    implicitWidth: noteShown ? noteView.implicitWidth : offer.implicitWidth
    implicitHeight: noteShown ? noteView.implicitHeight : (offerShown ? offer.implicitHeight : 0)

    function reportShown() {
        chip.sharing.chipShown(chip.offerShown && chip.visible && chip.screenShown && offer.opacity > 0 && !offerHover.hovered)
    }
    onOfferShownChanged: {
        reportShown()
        if (!offerShown) afterGone.restart()
    }
    onVisibleChanged: reportShown()
    onScreenShownChanged: reportShown()
    Component.onCompleted: reportShown()
    Component.onDestruction: chip.sharing.chipShown(false)

    ClipboardNoteView {
        id: noteView
        objectName: "clipboardNote"
        anchors.right: parent.right
        maxWidth: chip.width
        width: implicitWidth
        text: chip.sharing.noteText
        spoken: chip.sharing.noteSpoken
        warning: chip.sharing.noteWarning
        opacity: chip.noteShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    }

    // A click meant for the offer that lands just after it went (withdrawn, or faded out) is
    // swallowed where the offer stood, never passed to the Mac as a click.
    Timer { id: afterGone; interval: 700 }
    MouseArea {
        objectName: "clipboardAfterGone"
        anchors.right: parent.right
        width: offer.width
        height: offer.implicitHeight
        enabled: afterGone.running
        visible: enabled
        acceptedButtons: Qt.AllButtons
    }

    Item {
        id: offer
        objectName: "clipboardOffer"
        anchors.right: parent.right
        width: Math.min(implicitWidth, chip.width)
        implicitWidth: offerRow.implicitWidth + 20
        implicitHeight: offerRow.implicitHeight + 12
        opacity: chip.offerShown ? 1 : 0
        visible: opacity > 0
        onOpacityChanged: if (opacity === 0 || opacity === 1) chip.reportShown()
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

        ClipboardPanel { anchors.fill: parent }
        HoverHandler {
            id: offerHover
            onHoveredChanged: chip.reportShown()
        }
        // The whole panel is the chip's: a click between its buttons reaches nothing below.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        Row {
            id: offerRow
            x: 14
            y: 6
            spacing: 10
            ClipboardGlyph {
                id: glyph
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 16
                color: StreamPalette.muted
                Accessible.ignored: true
            }
            Column {
                id: words
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                // The texts give way to the buttons.
                width: Math.min(Math.max(title.implicitWidth, subtitle.implicitWidth),
                                Math.max(40, chip.width - 20 - offerRow.spacing * 4 - glyph.width - textPaste.width
                                             - (imagePaste.visible ? imagePaste.width + offerRow.spacing : 0) - dismissButton.width))
                Accessible.role: Accessible.StaticText
                Accessible.name: ToviWords.text(chip.sharing.chipSpoken)
                Text {
                    id: title
                    width: parent.width
                    text: ToviWords.text(chip.sharing.chipTitle)
                    font: ToviStyle.font(14)
                    color: StreamPalette.text
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
                Text {
                    id: subtitle
                    width: parent.width
                    text: ToviWords.text(chip.sharing.chipSubtitle)
                    font: ToviStyle.font(14)
                    color: StreamPalette.muted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
            }
            ClipboardPasteButton {
                id: textPaste
                anchors.verticalCenter: parent.verticalCenter
                sharing: chip.sharing
            }
            ClipboardPasteButton {
                id: imagePaste
                anchors.verticalCenter: parent.verticalCenter
                sharing: chip.sharing
                picture: true
                visible: chip.sharing.hostSupportsImages && chip.sharing.hasImages
            }
            Item {
                id: dismissButton
                objectName: "clipboardDismiss"
                width: 32
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Button
                Accessible.name: ToviWords.text(chip.sharing.dismissText)
                Accessible.onPressAction: chip.sharing.dismiss()
                Canvas {
                    anchors.centerIn: parent
                    width: 11
                    height: 11
                    onPaint: {
                        const c = getContext("2d")
                        c.reset()
                        c.strokeStyle = StreamPalette.muted
                        c.lineWidth = 1.8
                        c.beginPath(); c.moveTo(1, 1); c.lineTo(10, 10); c.moveTo(10, 1); c.lineTo(1, 10); c.stroke()
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: Qt.callLater(chip.sharing.dismiss)
                }
            }
        }
    }
}
