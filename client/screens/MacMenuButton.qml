// The bar button that pops up the Mac's menus: the note first, then each top-level menu, whose
// rows are fetched from the Mac when it opens. While the Mac's app does not answer the menus
// show as disabled rows. The pop-up is rebuilt only when the top-level menus change.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface

BarButton {
    id: button
    property var menus
    objectName: "macMenuButton"
    symbol: ToviStyle.toolbarKind("filemenu.and.selection") !== "" ? "filemenu.and.selection" : "menubar.rectangle"
    label: "選單"
    open: popup.visible
    accessibleName: menus ? menus.accessibleName : ""
    signal menusOpened()
    signal menusClosed()
    onClicked: if (!popup.visible) popup.popup(0, button.height)

    Controls.Menu {
        id: popup
        objectName: "macMenuPopup"
        onOpened: button.menusOpened()
        onClosed: button.menusClosed()
    }
    Connections {
        target: button.menus
        function onTopChanged() { button.fillPopup() }
    }
    Component.onCompleted: fillPopup()

    function fillPopup() {
        while (popup.count > 0) {
            const old = popup.takeItem(0)
            if (old) old.destroy()
        }
        const rows = button.menus ? button.menus.popupMenus : []
        for (const row of rows) {
            if (row.kind === "separator") popup.addItem(separator.createObject(null))
            else if (row.kind === "menu") popup.addMenu(menuList.createObject(null, { element: row, menus: button.menus }))
            else popup.addItem(entry.createObject(null, { element: row, menus: button.menus }))
        }
    }
    property Component separator: Component { Controls.MenuSeparator {} }
    property Component entry: Component { MacMenuEntry {} }
    property Component menuList: Component { MacMenuList {} }
}
