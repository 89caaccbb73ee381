// A pop-up menu in the kit's colours and body face, in the screen's colour scheme. It and its
// submenus keep 8 points inside the window, and the rows it makes itself (actions, submenus)
// show their titles as plain text.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.Menu {
    margins: 8
    font: ToviStyle.font(15)
    palette.window: ToviStyle.card(ToviStyle.dark)
    palette.windowText: ToviStyle.ink(ToviStyle.dark)
    palette.base: ToviStyle.card(ToviStyle.dark)
    palette.text: ToviStyle.ink(ToviStyle.dark)
    palette.dark: ToviStyle.line(ToviStyle.dark)
    palette.mid: ToviStyle.line(ToviStyle.dark)
    palette.light: ToviStyle.tone("mint", ToviStyle.dark)
    palette.midlight: ToviStyle.tone("mint", ToviStyle.dark)
    palette.highlightedText: ToviStyle.ink(ToviStyle.dark)
    delegate: ToviMenuItem {}
    // As wide as its widest entry, so no title is cut short (the style's own width is fixed).
    readonly property real widestEntry: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry) widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }
    width: Math.max(200, widestEntry + leftPadding + rightPadding)
}
