// A menu picker over labelled choices: the row shows the first selected choice's label (or "自訂"
// when none matches) on a sky panel; the menu lists every choice with a check at the selected
// ones. Picking a choice writes its value, also when it is already selected: `selection` is set and
// `chosen` fires every time, so a caller's model hears each pick.
import QtQuick
import Tovi.Interface
import QtQuick.Layouts
import QtQuick.Templates as T

RowLayout {
    id: picker

    property string title
    property var selection
    // [[label, value], ...] in display order; labels are shown unchanged.
    property var choices: []
    property bool showsTitle: true
    property bool dark: ToviStyle.dark
    readonly property alias menuOpen: menu.visible

    signal chosen(var value)

    readonly property int selectedIndex: {
        for (let i = 0; i < choices.length; ++i) {
            if (choices[i][1] === selection)
                return i
        }
        return -1
    }
    readonly property string selectedLabel: selectedIndex >= 0 ? String(choices[selectedIndex][0]) : "自訂"

    function openMenu() {
        menu.open()
    }

    function choose(index) {
        const value = choices[index][1]
        selection = value
        chosen(value)
    }

    spacing: 12

    Text {
        visible: picker.showsTitle
        Layout.fillWidth: true
        text: picker.title
        font: ToviStyle.font(17)
        color: ToviStyle.ink(picker.dark)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    T.Button {
        id: opener
        objectName: "pickerButton"
        Layout.alignment: Qt.AlignVCenter
        leftPadding: 12
        rightPadding: 12
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(44, implicitContentHeight)
        Accessible.name: picker.title
        Accessible.description: picker.selectedLabel
        onClicked: {
            if (menu.opened) {
                menu.close()
                return
            }
            // Read before the list takes the focus from the button.
            menu.fromKeyboard = opener.visualFocus
            menu.open()
        }
        Keys.onReturnPressed: opener.clicked()
        Keys.onEnterPressed: opener.clicked()
        ToviFocusRing { radius: 4 }

        contentItem: Row {
            spacing: 8
            Text {
                objectName: "pickerLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: picker.selectedLabel
                font: ToviStyle.font(16)
                color: ToviStyle.ink(picker.dark)
                textFormat: Text.PlainText
            }
            ToviChevron {
                anchors.verticalCenter: parent.verticalCenter
                color: ToviStyle.ink(picker.dark)
            }
        }
        background: ToviPixelPanel { tone: "sky"; unit: 2; dark: picker.dark }
    }

    T.Popup {
        id: menu
        objectName: "pickerMenu"
        parent: opener
        x: opener.width - width
        y: opener.height + 4
        padding: 8
        // Inside the window: a picker low on the screen opens its list higher up.
        margins: 8
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding)
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        // The open list takes the keyboard: Tab and the arrows walk its choices, Esc closes it
        // and gives the keyboard back to the picker.
        focus: true
        // Opened from the keyboard (the button had visual focus then): the list starts at the
        // selected choice and, closed, hands the keyboard back to the button.
        property bool fromKeyboard: false
        onOpened: {
            const at = Math.max(0, picker.selectedIndex)
            if (choiceItems.count > at && fromKeyboard) choiceItems.itemAt(at).forceActiveFocus(Qt.TabFocusReason)
        }
        onClosed: if (fromKeyboard || opener.visualFocus) opener.forceActiveFocus(Qt.TabFocusReason)
        background: ToviPixelPanel { tone: "paper"; unit: 2; dark: picker.dark }

        contentItem: Column {
            spacing: 2
            Repeater {
                id: choiceItems
                model: picker.choices.length
                delegate: T.Button {
                    id: item
                    required property int index
                    readonly property bool selected: picker.choices[index][1] === picker.selection
                    objectName: "pickerItem" + index
                    width: Math.max(implicitWidth, menu.availableWidth)
                    leftPadding: 10
                    rightPadding: 10
                    implicitWidth: itemRow.implicitWidth + leftPadding + rightPadding
                    implicitHeight: 40
                    text: String(picker.choices[index][0])
                    Accessible.name: text
                    Accessible.checked: selected
                    onClicked: {
                        picker.choose(index)
                        menu.close()
                    }
                    Keys.onReturnPressed: item.clicked()
                    Keys.onEnterPressed: item.clicked()
                    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    ToviFocusRing { radius: 2; inset: 0 }
                    contentItem: Row {
                        id: itemRow
                        spacing: 10
                        Item {
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            ToviPixelIcon {
                                anchors.fill: parent
                                kind: "check"
                                visible: item.selected
                                color: ToviStyle.ink(picker.dark)
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: item.text
                            font: ToviStyle.font(16)
                            color: ToviStyle.ink(picker.dark)
                            textFormat: Text.PlainText
                        }
                    }
                    background: ToviPixelPanel {
                        visible: item.hovered || item.down
                        tone: "sky"
                        unit: 1
                        dark: picker.dark
                    }
                }
            }
        }
    }
}
