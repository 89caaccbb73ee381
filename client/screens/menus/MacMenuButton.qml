// The bar button that pops up the Mac's menus: the note first, then each top-level menu, whose
// rows are fetched from the Mac when it opens. While the Mac's app does not answer the menus
// show as disabled rows. The pop-up's rows exist only while it is open, and follow the top-level
// menus in place while they change.
import QtQuick
import Tovi.Interface
import Tovi.Screens

BarButton {
    id: button
    property var menus
    readonly property alias popup: popup
    objectName: "macMenuButton"
    symbol: ToviStyle.toolbarKind("filemenu.and.selection") !== "" ? "filemenu.and.selection" : "menubar.rectangle"
    label: "選單"
    open: popup.visible
    accessibleName: menus ? menus.accessibleName : ""
    signal menusOpened()
    signal menusClosed()
    // A press on the button while the menus are open closes them; that press's click must not
    // open them again.
    property double closedAt: 0
    onClicked: {
        if (popup.visible || Date.now() - closedAt <= 250) return
        popup.shown = true
        popup.popup(0, button.height)
    }

    MacMenuRows {
        id: popup
        objectName: "macMenuPopup"
        menus: button.menus
        rows: button.menus ? button.menus.popupRows : null
        onOpened: button.menusOpened()
        onClosed: {
            popup.shown = false
            button.closedAt = Date.now()
            button.menusClosed()
        }
    }
}
