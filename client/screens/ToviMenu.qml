// A pop-up menu in the kit's colours and body face, in the screen's colour scheme.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface

Controls.Menu {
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
}
