// The home screen of a window: the header, the hero with the view-only switch, the device list
// and, while the add area is open, the link confirmation or the add-a-Mac card. It reads the
// window's session and calls its commands; it owns no connection.
import QtQuick
import Tovi.Interface
import Tovi.Screens
import Tovi.Features

Item {
    id: screen
    required property var session
    objectName: "connectScreen"

    // View state.
    property string filter: "all"
    property bool adding: false
    readonly property bool addOpen: adding
    readonly property bool wide: ConnectRules.wide(width, addOpen)
    readonly property var layout: ConnectRules.layout(width, height)
    property string lastPairing: session.pairingKind

    function unfold() {
        session.clearPairing()
        screen.adding = true
    }
    function fold() {
        session.cancelPairing()
        screen.adding = false
    }

    // A link opened from outside is shown at once: the add area opens for its confirmation.
    Component.onCompleted: if (session.hasPendingLink) screen.adding = true
    Connections {
        target: screen.session
        function onChanged() {
            if (screen.session.hasPendingLink && !screen.adding) screen.adding = true
            const now = screen.session.pairingKind
            if (screen.lastPairing === "paired" && now === "idle" && !screen.session.connected) screen.fold()
            screen.lastPairing = now
        }
    }

    ToviBackdrop { anchors.fill: parent; dark: ToviStyle.dark }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.height + 56
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            y: 28
            width: Math.min(screen.wide ? 1000 : 600, screen.width - 2 * ConnectRules.sideMargin(screen.width))
            x: (screen.width - width) / 2
            spacing: 26

            Row {
                width: column.width
                spacing: 12
                ToviMark { width: 30; height: 30; color: ToviStyle.ink(ToviStyle.dark); anchors.verticalCenter: parent.verticalCenter }
                ToviWordmark { size: 21; anchors.verticalCenter: parent.verticalCenter }
                // Flexible space, then the app-lock button.
                Item {
                    width: Math.max(0, parent.width - x)
                    height: 44
                    AppLockButton { anchors.right: parent.right }
                }
            }

            // The list arrangement: narrow (one column) or wide (two columns).
            Grid {
                visible: !screen.addOpen
                columns: screen.wide ? 2 : 1
                columnSpacing: 50
                rowSpacing: 26
                width: column.width
                readonly property real cell: screen.wide ? (column.width - 50) / 2 : column.width

                ToviSurface {
                    objectName: "hero"
                    width: parent.cell
                    tone: "sky"
                    Column {
                        width: parent.width
                        spacing: 12
                        ToviPixelScene { width: parent.width; height: screen.wide ? 192 : 120; dark: ToviStyle.dark }
                        ToviPixelText {
                            width: parent.width
                            text: "Tovi，隨身帶著。"
                            size: screen.wide ? 36 : 24
                            color: ToviStyle.ink(ToviStyle.dark)
                        }
                        ToviToggle {
                            objectName: "viewOnlySwitch"
                            width: parent.width
                            text: "僅觀看畫面"
                            checked: screen.session.viewOnly
                            onToggled: screen.session.viewOnly = checked
                        }
                        Text {
                            width: parent.width
                            text: "選一台 Mac，接著用熟悉的視窗。"
                            wrapMode: Text.Wrap
                            font: ToviStyle.font(16)
                            color: ToviStyle.secondary(ToviStyle.dark)
                        }
                    }
                }
                DeviceList {
                    width: parent.cell
                    session: screen.session
                    filter: screen.filter
                    onUnfold: screen.unfold()
                    onNameWanted: (action, macID) => {
                        sheet.action = action
                        sheet.macID = macID
                        nameField.text = action === "rename" ? screen.session.nameDraft(macID) : ""
                        sheet.visible = true
                        nameField.takeFocus()
                    }
                }
            }

            // The add area.
            Column {
                visible: screen.addOpen
                width: column.width
                spacing: 26
                ToviPixelText {
                    objectName: "addTitle"
                    text: "配對 Mac"
                    size: 24
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                Loader {
                    width: parent.width
                    active: screen.addOpen
                    sourceComponent: screen.session.hasPendingLink ? confirmation : card
                }
            }
        }
    }

    // The rename sheet: a saved Mac's nickname, or a new group the Mac moves into.
    Rectangle {
        id: sheet
        objectName: "nameSheet"
        property string action: ""
        property string macID: ""
        visible: false
        anchors.fill: parent
        color: "#80000000"
        MouseArea { anchors.fill: parent }
        ToviSurface {
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 40)
            tone: "paper"
            Column {
                width: parent.width
                spacing: 14
                Keys.onEscapePressed: sheet.visible = false
                Text {
                    text: sheet.action === "rename" ? "裝置暱稱" : "新增群組"
                    font: ToviStyle.font(18)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                PairingField {
                    id: nameField
                    objectName: "nameField"
                    width: parent.width
                    prompt: sheet.action === "rename" ? "暱稱" : "群組名稱"
                    label: prompt
                    onSubmitted: saveName.clicked()
                }
                Row {
                    spacing: 12
                    ToviButton {
                        id: saveName
                        objectName: "saveName"
                        text: "儲存"
                        tone: "mint"
                        onClicked: {
                            if (sheet.action === "rename") screen.session.renameMac(sheet.macID, nameField.text)
                            else if (!screen.session.newGroupWith(nameField.text, sheet.macID)) return
                            sheet.visible = false
                        }
                    }
                    ToviButton { text: "取消"; onClicked: sheet.visible = false }
                }
            }
        }
    }

    Component {
        id: confirmation
        LinkConfirmation {
            linkName: screen.session.pendingLinkName
            firstAddress: screen.session.pendingLinkAddress
            onPair: {
                screen.adding = true
                screen.session.confirmPendingLink()
            }
            onCancel: screen.session.refusePendingLink()
        }
    }
    Component {
        id: card
        AddMacCard {
            session: screen.session
            layout: screen.layout
            onClose: screen.fold()
        }
    }
}
