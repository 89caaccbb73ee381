// The tour's speech-bubble card: the step's title, the gesture picture on the touch step, the
// subtitle and the rows, over a footer with "略過", one dot per step and the next button; a tail
// on its top or bottom edge points at the highlighted controls. Always the dark scheme. Its
// height is what the placement gave it: a shorter card scrolls its words, which fade out over
// their last 16 points, and keeps its footer.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

Item {
    id: card
    objectName: "tourCard"
    property var copy: ({})
    property int index: 0
    property int count: 0
    property bool last: false
    property string topic: ""
    property int nudges: 0
    property string tail: ""        // "up", "down" or ""
    property real tailX: 0
    property bool reduceMotion: ToviStyle.reduceMotion
    signal next()
    signal skip()

    readonly property color ink: ToviStyle.ink(true)
    readonly property color secondary: ToviStyle.secondary(true)
    readonly property color mint: ToviStyle.tone("mint", false)
    // The height the words and the footer want at this width.
    readonly property real naturalHeight: words.implicitHeight + 14 + footer.height + 28
    readonly property bool squeezed: height < naturalHeight - 0.5

    Accessible.role: Accessible.Dialog
    Accessible.name: copy.spokenTitle || ""

    // It grows in once per run from 0.94 (from its middle on the touch step, else from the side that
    // faces its elements); still under reduced motion.
    property bool appeared: false
    property bool pointsUp: true
    transformOrigin: topic === "touch" ? Item.Center : pointsUp ? Item.Top : Item.Bottom
    scale: appeared || reduceMotion ? 1 : 0.94
    Behavior on scale { enabled: !card.reduceMotion; NumberAnimation { duration: 250; easing.type: Easing.OutBack; easing.overshoot: 0.5 } }
    Component.onCompleted: {
        appeared = true
        Announcer.post(card, copy.spokenTitle || "")
    }
    // Each new step starts at the top of its words and is read out by its title.
    onTopicChanged: {
        scroller.contentY = 0
        if (appeared) Qt.callLater(() => Announcer.post(card, card.copy.spokenTitle || ""))
    }

    // A tap on the card stays on the card.
    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }

    // Shadow, then the panel.
    ToviPixelShape {
        x: 0; y: 8
        width: parent.width; height: parent.height
        unit: 3
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    ToviPixelPanel {
        id: panel
        anchors.fill: parent
        tone: "paper"
        unit: 3
        dark: true
    }

    // The tail, 16 points wide at its base and 7 out of the card.
    Canvas {
        id: tailDrawing
        objectName: "tourTail"
        visible: card.tail !== ""
        x: card.tailX - 9
        y: card.tail === "up" ? -8 : card.height - 1
        width: 18
        height: 9
        Accessible.ignored: true
        onVisibleChanged: requestPaint()
        onYChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const up = card.tail === "up"
            const tip = up ? 1 : 8, base = up ? 9 : 0
            ctx.fillStyle = ToviStyle.card(true)
            ctx.beginPath(); ctx.moveTo(1, base); ctx.lineTo(9, tip); ctx.lineTo(17, base); ctx.closePath(); ctx.fill()
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.1)
            ctx.lineWidth = 1
            ctx.beginPath(); ctx.moveTo(1, base + (up ? -0.5 : 0.5)); ctx.lineTo(9, tip); ctx.lineTo(17, base + (up ? -0.5 : 0.5)); ctx.stroke()
        }
    }

    Flickable {
        id: scroller
        objectName: "tourWords"
        x: 14; y: 14
        width: card.width - 28
        height: Math.max(0, card.height - 28 - footer.height - 14)
        contentHeight: words.implicitHeight + (card.squeezed ? 16 : 0)
        clip: true
        interactive: card.squeezed
        boundsBehavior: interactive ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        T.ScrollBar.vertical: T.ScrollBar {
            policy: card.squeezed ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
            visible: card.squeezed
            width: 4
            contentItem: Rectangle { radius: 2; color: Qt.alpha(card.secondary, 0.6) }
        }

        Column {
            id: words
            width: scroller.width
            spacing: 0
            Text {
                id: title
                objectName: "tourTitle"
                width: parent.width
                text: card.copy.title || ""
                // The card's words are English: Latin letters and punctuation in the Latin face.
                font: ToviStyle.latinFont(22)
                color: card.ink
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: card.copy.spokenTitle || ""
                Accessible.description: card.copy.hint || ""
            }
            Item { width: 1; height: demo.visible ? 12 : 0 }
            ToviGestureDemo {
                id: demo
                objectName: "tourGestures"
                visible: card.topic === "touch"
                width: parent.width
                height: visible ? 92 : 0
            }
            Item { width: 1; height: subtitle.visible ? 2 : 0 }
            Text {
                id: subtitle
                objectName: "tourSubtitle"
                visible: text !== ""
                width: parent.width
                text: card.copy.subtitle || ""
                font: ToviStyle.latinFont(14)
                color: card.secondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Item { width: 1; height: 12 }
            Column {
                width: parent.width
                spacing: 10
                Repeater {
                    model: card.copy.rows || []
                    delegate: Row {
                        required property var modelData
                        required property int index
                        objectName: "tourRow" + index
                        width: words.width
                        spacing: 8
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.spoken
                        TourSymbol {
                            symbol: modelData.symbol
                            color: card.ink
                            width: 22
                            height: line.font.pixelSize * 1.4
                        }
                        Text {
                            id: line
                            width: parent.width - 30
                            // Built from plain spans, each escaped, so no text becomes markup.
                            text: {
                                let out = ""
                                for (const span of modelData.spans) {
                                    const safe = span.text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                                    out += span.strong ? "<b>" + safe + "</b>" : safe
                                }
                                return out
                            }
                            textFormat: Text.StyledText
                            font: ToviStyle.latinFont(16)
                            color: card.ink
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
    // The words fade out over their last 16 points while they scroll.
    Rectangle {
        visible: card.squeezed
        x: scroller.x; y: scroller.y + scroller.height - 16
        width: scroller.width; height: 16
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.alpha(ToviStyle.card(true), 0) }
            GradientStop { position: 1; color: ToviStyle.card(true) }
        }
    }

    Row {
        id: footer
        x: 14
        y: card.height - 14 - height
        width: card.width - 28
        height: 44
        spacing: 12
        T.Button {
            id: skipButton
            Keys.onReturnPressed: skipButton.clicked()
            Keys.onEnterPressed: skipButton.clicked()
            ToviFocusRing {}
            objectName: "tourSkip"
            width: Math.max(44, implicitContentWidth)
            height: 44
            visible: true
            opacity: card.last ? 0 : 1
            enabled: !card.last
            Accessible.ignored: card.last
            Accessible.name: "略過"
            Accessible.description: "結束教學；稍後可在設定裡選擇操作教學。"
            onClicked: card.skip()
            contentItem: Text {
                text: "略過"
                font: ToviStyle.font(18)
                color: card.ink
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
            }
            background: Item {}
        }
        Item {
            width: footer.width - skipButton.width - nextButton.width - 2 * footer.spacing
            height: 44
            Row {
                anchors.centerIn: parent
                spacing: 6
                visible: card.count >= 2
                Accessible.ignored: true
                Repeater {
                    model: card.count
                    delegate: Rectangle {
                        required property int index
                        width: 6; height: 6
                        color: index === card.index ? card.ink : Qt.alpha(card.secondary, 0.4)
                    }
                }
            }
        }
        T.Button {
            id: nextButton
            Keys.onReturnPressed: nextButton.clicked()
            Keys.onEnterPressed: nextButton.clicked()
            ToviFocusRing {}
            objectName: "tourNext"
            property real phase: 0
            width: Math.max(88, implicitContentWidth + 24)
            height: 44
            Accessible.name: text
            text: card.last ? "開始使用" : "下一步"
            onClicked: card.next()
            scale: card.reduceMotion ? 1 : 1 + 0.06 * phase
            contentItem: Text {
                text: nextButton.text
                font: ToviStyle.font(18)
                color: "black"
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
            }
            background: ToviPixelShape {
                unit: 2
                insetAmount: 0
                color: card.reduceMotion ? Qt.lighter(card.mint, 1 + 0.15 * nextButton.phase) : card.mint
            }
            SequentialAnimation {
                id: nudge
                NumberAnimation { target: nextButton; property: "phase"; to: 1; duration: 125; easing.type: Easing.InOutQuad }
                NumberAnimation { target: nextButton; property: "phase"; to: 0; duration: 125; easing.type: Easing.InOutQuad }
            }
        }
    }
    onNudgesChanged: nudge.restart()
}
