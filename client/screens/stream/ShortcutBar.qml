// The shortcut bar along the stream: one scrolling row of key chords for the Mac. Four modifier
// buttons latch Command, Option, Control or Shift for the next chord only (the latch is the
// screen's, shared with the key row and the picture's keyboard); the person's own shortcuts come
// first, highlighted, then the built-in ones, F1–F12 behind their switch, and the plus button
// that opens the editor.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Item {
    id: bar
    required property var model
    readonly property var store: model.shortcuts
    property bool showFunctionKeys: false
    // Set for the moment the function-key switch flips, so only that change is eased.
    property bool functionKeysEasing: false
    Timer { id: easingEnd; interval: 200; onTriggered: bar.functionKeysEasing = false }
    property bool showEditor: false

    // The strip is drawn for the scheme: light text on a dark material, dark text on a light one.
    readonly property bool dark: ToviStyle.dark
    readonly property color fore: dark ? "#FFFFFF" : "#1F3A31"
    readonly property color accent: "#B8F0DC"
    function ink(alpha) { return Qt.rgba(bar.fore.r, bar.fore.g, bar.fore.b, alpha) }

    objectName: "shortcutBar"
    implicitHeight: strip.contentHeight
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        color: bar.dark ? Qt.rgba(0.06, 0.16, 0.14, 0.86) : Qt.rgba(0.97, 0.99, 0.97, 0.88)
    }
    Rectangle {
        width: parent.width
        height: 0.5
        color: bar.ink(0.12)
    }

    Flickable {
        id: strip
        anchors.left: parent.left
        anchors.right: plus.left
        anchors.rightMargin: 6
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        contentWidth: row.width + 10
        contentHeight: row.height + 12
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A mouse wheel turned up or down scrolls the row sideways.
        WheelHandler {
            // The wheel's steps are applied here; the handler moves no property of its own.
            target: null
            orientation: Qt.Vertical
            enabled: strip.contentWidth > strip.width
            onWheel: (event) => {
                const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
                strip.contentX = Math.max(0, Math.min(strip.contentWidth - strip.width, strip.contentX - step))
            }
        }

        Row {
            id: row
            x: 10
            y: 6
            spacing: 6
            // Showing or hiding the function keys eases them in and out, and what follows them
            // along, over 0.15 s.
            add: Transition {
                enabled: bar.functionKeysEasing
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.InOutQuad }
            }
            move: Transition {
                enabled: bar.functionKeysEasing
                NumberAnimation { property: "x"; duration: 150; easing.type: Easing.InOutQuad }
            }

            Repeater {
                model: [{label: "⌘", flag: 0x100000}, {label: "⌥", flag: 0x80000},
                        {label: "⌃", flag: 0x40000}, {label: "⇧", flag: 0x20000}]
                delegate: Capsule {
                    required property var modelData
                    readonly property bool on: (bar.model.latched & modelData.flag) !== 0
                    objectName: "modifier_" + modelData.flag
                    text: modelData.label
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    textColor: on ? "#000000" : bar.ink(1)
                    fill: on ? bar.accent : bar.ink(0.14)
                    Accessible.name: "修飾鍵 " + modelData.label
                    Accessible.checkable: true
                    Accessible.checked: on
                    onClicked: bar.model.latched = bar.model.latched ^ modelData.flag
                }
            }
            Rectangle {
                width: 1
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                color: bar.ink(0.25)
            }
            Repeater {
                model: bar.store.customShortcuts
                delegate: ShortcutChip { highlighted: true }
            }
            Repeater {
                model: bar.store.builtInShortcuts
                delegate: ShortcutChip {}
            }
            Capsule {
                objectName: "functionKeySwitch"
                text: bar.showFunctionKeys ? "隱藏 F1–F12" : "F1–F12"
                font.pixelSize: 12
                font.weight: Font.Medium
                textColor: bar.ink(0.9)
                fill: bar.ink(bar.showFunctionKeys ? 0.28 : 0.12)
                onClicked: {
                    bar.functionKeysEasing = true
                    easingEnd.restart()
                    bar.showFunctionKeys = !bar.showFunctionKeys
                }
            }
            Repeater {
                model: bar.showFunctionKeys ? bar.store.functionKeys : []
                delegate: ShortcutChip {}
            }
        }
    }

    // The plus button, the way to the editor: a circle with the plus sign at the bar's trailing
    // end, outside the scrolling row, so it is in reach however long the row grows.
    Item {
        id: plus
        objectName: "addShortcut"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        Accessible.role: Accessible.Button
        Accessible.name: "自訂快捷鍵"
        activeFocusOnTab: true
        Keys.onReturnPressed: bar.showEditor = true
        Keys.onEnterPressed: bar.showEditor = true
        Keys.onSpacePressed: bar.showEditor = true
        ToviFocusRing { radius: width / 2 }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: bar.ink(plusArea.pressed ? 0.3 : 0.18)
        }
        Rectangle { anchors.centerIn: parent; width: 12; height: 2.5; radius: 1; color: bar.ink(1) }
        Rectangle { anchors.centerIn: parent; width: 2.5; height: 12; radius: 1; color: bar.ink(1) }
        MouseArea {
            id: plusArea
            anchors.fill: parent
            onClicked: bar.showEditor = true
        }
    }

    // One chord of the bar: its title on a capsule; a press sends the chord with what is latched.
    component ShortcutChip: Capsule {
        required property var modelData
        property bool highlighted: false
        objectName: "shortcut_" + modelData.title
        text: modelData.title
        font.family: ToviStyle.fixedFont(12).family
        font.pixelSize: 12
        font.weight: Font.Medium
        textColor: bar.ink(1)
        fill: highlighted ? Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, bar.dark ? 0.45 : 0.9) : bar.ink(0.12)
        Accessible.name: modelData.title
        onClicked: bar.model.pressShortcut(modelData.usage, modelData.modifiers)
    }

    // A text on a capsule that acts on a click.
    component Capsule: Item {
        id: capsule
        property alias text: label.text
        property alias font: label.font
        property color textColor
        property color fill
        signal clicked()
        width: label.implicitWidth + 20
        height: label.implicitHeight + 12
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Accessible.role: Accessible.Button
        Accessible.onPressAction: capsule.clicked()
        activeFocusOnTab: true
        Keys.onReturnPressed: capsule.clicked()
        Keys.onEnterPressed: capsule.clicked()
        Keys.onSpacePressed: capsule.clicked()
        ToviFocusRing {}
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: capsule.fill
            opacity: area.pressed ? 0.7 : 1
        }
        Text {
            id: label
            anchors.centerIn: parent
            color: capsule.textColor
            textFormat: Text.PlainText
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: capsule.clicked()
        }
    }

    onShowEditorChanged: showEditor ? editor.open() : editor.close()
    ShortcutEditorSheet {
        id: editor
        store: bar.store
        onClosed: bar.showEditor = false
    }
}
