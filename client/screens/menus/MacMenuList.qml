// One mirrored Mac menu. Only its title is known before it opens: each opening asks the Mac for
// its rows afresh and fills the menu when the answer (or a message) comes; a closed menu keeps
// none of them.
import QtQuick
import Tovi.Screens

MacMenuRows {
    id: menu
    required property var element
    property var fill: null
    title: element.text
    // The title as the Mac wrote it; `title` doubles each "&" so that none marks a shortcut letter.
    readonly property string shownTitle: element.title
    objectName: element.identifier ? element.identifier : "macMenu:" + element.title

    onAboutToShow: {
        menu.fill = menu.menus ? menu.menus.open(menu.element) : null
        menu.showFill()
    }
    onClosed: {
        menu.fill = null
        menu.fillWith([])
    }
    property Connections answered: Connections {
        target: menu.fill
        ignoreUnknownSignals: true
        function onChanged() { menu.showFill() }
    }
    readonly property var waiting: ({ kind: "disabled", title: "…", text: "…", enabled: false, mark: "off" })
    function showFill() { menu.fillWith(menu.fill && menu.fill.ready ? menu.fill.elements : [menu.waiting]) }
}
