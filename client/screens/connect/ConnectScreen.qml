// The home screen of a window: the header, the hero with the view-only switch, the device list
// with its filter, the away tile and, while the add area is open, the link confirmation or the
// add-a-Mac card; over it the name editor. It reads the window's session and calls its commands;
// it owns no connection.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens
import Tovi.Features

Item {
    id: screen
    required property var session
    objectName: "connectScreen"

    // View state.
    property string filter: "all"
    // The open name editor ({kind, group, move, macID}) or null; its text is the sheet's draft.
    property var nameEditor: null
    // The sheets over the screen (ConnectSheets): the remote-access guide, the about sheet, the tip jar.
    property bool showingTailscale: false
    property bool showingToviInfo: false
    property bool showingToviSupport: false
    property bool adding: false
    // The Mac on the same network whose code the card asks for, "" for none.
    property string homeCard: ""
    readonly property bool addOpen: adding || homeCard.length > 0
    // A sheet or the name editor over the screen holds the keyboard: Tab walks it alone.
    readonly property bool sheetOpen: nameEditor !== null || showingTailscale || showingToviInfo || showingToviSupport
    readonly property bool wide: ConnectRules.wide(width, addOpen)
    readonly property var layout: ConnectRules.layout(width, height)
    // The values the change handler saw last: set, never bound, so the handler sees each change.
    property string lastPairing: ""
    property string lastAsk: ""

    function unfold() {
        session.cancelHomeAsk()
        session.clearPairing()
        screen.linkPairing = ""
        screen.openedForLink = false
        screen.adding = true
    }
    function fold() {
        session.cancelPairing()
        screen.linkPairing = ""
        screen.openedForLink = false
        screen.adding = false
        screen.homeCard = ""
    }
    function foldHome() { screen.homeCard = "" }
    function unfoldHome(name) {
        screen.adding = false
        screen.homeCard = name
    }

    // A link opened from outside is shown at once: a closed add area opens for its confirmation,
    // and refusing the link closes it again. An open card only gives way to the confirmation.
    property bool openedForLink: false
    // The Mac of the link confirmed here, while its pairing runs: its progress shows in place of
    // an empty add-a-Mac card. A failure gives the card back, its problem in view.
    property string linkPairing: ""
    readonly property bool showsLinkPairing: linkPairing.length > 0 && session.pairingKind !== "failed"
    function showPendingLink() {
        if (!session.hasPendingLink || screen.addOpen) return
        screen.openedForLink = true
        screen.adding = true
    }
    Component.onCompleted: {
        lastPairing = session.pairingKind
        lastAsk = session.homeAskName
        if (session.homeAskShown) screen.homeCard = session.homeAskName
        showPendingLink()
    }
    Connections {
        target: screen.session
        function onChanged() {
            screen.showPendingLink()
            // What was seen is noted before acting: fold() cancels the pairing, which reports
            // back into this handler at once.
            const now = screen.session.pairingKind
            const was = screen.lastPairing
            screen.lastPairing = now
            if (now === "failed") screen.linkPairing = ""
            if (was === "paired" && now === "idle" && !screen.session.connected) screen.fold()
            // The asked Mac shows its code: its card opens. The ask gone while nothing pairs: it closes.
            const ask = screen.session.homeAskName
            const asked = screen.lastAsk
            screen.lastAsk = ask
            if (screen.session.homeAskShown && screen.homeCard !== ask) screen.unfoldHome(ask)
            else if (ask.length === 0 && asked.length > 0 && screen.homeCard.length > 0
                     && (now === "idle" || now === "failed")) screen.foldHome()
        }
    }

    ToviBackdrop { anchors.fill: parent; dark: ToviStyle.dark }

    Flickable {
        id: scroller
        anchors.fill: parent
        enabled: !screen.sheetOpen
        contentHeight: column.height + 56
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        clip: true
        Controls.ScrollIndicator.vertical: Controls.ScrollIndicator { objectName: "connectScrollIndicator" }

        Column {
            id: column
            y: 28
            width: Math.min(screen.wide ? 1000 : 600, screen.width - 2 * ConnectRules.sideMargin(screen.width))
            x: (screen.width - width) / 2
            spacing: 26

            Row {
                width: column.width
                spacing: 12
                z: 1 // the lock button's note hangs over what follows
                ToviMark { width: 30; height: 30; color: ToviStyle.ink(ToviStyle.dark); anchors.verticalCenter: parent.verticalCenter }
                ToviWordmark { size: 21; anchors.verticalCenter: parent.verticalCenter }
                // Flexible space, then the app-lock button.
                Item {
                    width: Math.max(0, parent.width - x)
                    height: 44
                    Row {
                        anchors.right: parent.right
                        spacing: 12
                        AppLockButton {}
                        HelpButton { onClicked: screen.showingToviInfo = true }
                    }
                }
            }

            // The list arrangement: narrow (one column) or wide (two columns).
            Grid {
                visible: !screen.addOpen
                columns: screen.wide ? 2 : 1
                columnSpacing: 50
                rowSpacing: 26
                topPadding: screen.wide ? 30 : 0
                bottomPadding: topPadding
                width: column.width
                readonly property real cell: screen.wide ? (column.width - 50) / 2 : column.width

                HeroCard {
                    width: parent.cell
                    session: screen.session
                    wide: screen.wide
                }
                Column {
                    width: parent.cell
                    spacing: screen.wide ? 24 : 26
                    DeviceList {
                        width: parent.width
                        viewport: scroller
                        session: screen.session
                        filter: screen.filter
                        onUnfold: screen.unfold()
                        onFilterChosen: (filter) => screen.filter = filter
                        onEditName: (editor, draft) => {
                            nameSheet.draft = draft
                            screen.nameEditor = editor
                        }
                    }
                    AwayTile {
                        width: parent.width
                        onClicked: screen.showingTailscale = true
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
                    text: screen.session.hasPendingLink || screen.adding ? "配對 Mac"
                        : ToviWords.text("Pair with " + screen.homeCard)
                    size: 24
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                Loader {
                    width: parent.width
                    active: screen.addOpen
                    sourceComponent: screen.session.hasPendingLink ? confirmation
                                   : screen.showsLinkPairing ? linkPairingCard : card
                }
            }

            ConnectFooter { width: column.width; onAbout: screen.showingToviInfo = true }
        }
    }

    StatusAnnouncer { status: screen.session.status }
    ConnectSheets { screen: screen }

    NameEditorSheet {
        id: nameSheet
        anchors.fill: parent
        session: screen.session
        editor: screen.nameEditor
        onClosed: screen.nameEditor = null
        onShowFilter: (filter) => screen.filter = filter
    }

    Component {
        id: confirmation
        LinkConfirmation {
            linkName: screen.session.pendingLinkName
            firstAddress: screen.session.pendingLinkAddress
            onPair: {
                screen.openedForLink = false
                screen.adding = true
                screen.linkPairing = screen.session.pendingLinkName
                screen.session.confirmPendingLink()
            }
            onCancel: {
                screen.session.refusePendingLink()
                if (screen.openedForLink) screen.fold()
            }
            // Esc refuses the link wherever the focus is.
            EscapeKey { onTriggered: parent.cancel() }
        }
    }
    Component {
        id: linkPairingCard
        LinkPairingCard {
            session: screen.session
            linkName: screen.linkPairing
            onClose: screen.fold()
        }
    }
    Component {
        id: card
        AddMacCard {
            session: screen.session
            layout: screen.layout
            home: screen.adding ? "" : screen.homeCard
            onClose: screen.fold()
            // Esc closes the card wherever the focus is.
            EscapeKey { onTriggered: parent.close() }
        }
    }
}
