// The gallery window: one kit sheet per colour scheme, side by side.
import QtQuick
import QtQuick.Window

Window {
    id: window
    readonly property var schemes: galleryScheme === "both" ? [false, true] : [galleryScheme === "dark"]
    width: sheets.implicitWidth
    height: sheets.implicitHeight
    visible: true
    title: "Tovi.Interface"
    color: "black"

    Row {
        id: sheets
        Repeater {
            model: window.schemes
            KitSheet {
                required property var modelData
                dark: modelData
            }
        }
    }
}
