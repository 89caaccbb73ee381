// A pull-down menu of the settings panel: a column of entries on a paper panel that opens under
// its button, right edges aligned, and closes on a choice, Esc or a press outside.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Popup {
    id: menu
    default property alias entries: column.data
    property bool dark: ToviStyle.dark
    padding: 6
    // Kept inside the window: a menu low in the panel opens higher up.
    margins: 8
    width: 330
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    background: ToviPixelPanel { tone: "paper"; unit: 2; dark: menu.dark }
    contentItem: Column {
        id: column
        spacing: 0
    }
}
