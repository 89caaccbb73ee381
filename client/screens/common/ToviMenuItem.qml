// A menu entry whose title is shown as written: plain text, so a Mac's or a group's name never
// turns into markup and "&" stays a character instead of marking a shortcut letter.
// A destructive entry (one that removes something at once) is drawn in red.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.MenuItem {
    id: entry
    property bool destructive: false
    // Room for the check mark: a plain entry among switches sets it to line up with them.
    property bool indented: checkable
    contentItem: Text {
        leftPadding: entry.indented ? Math.max(entry.indicator ? entry.indicator.width : 0, 28) + entry.spacing : 0
        rightPadding: entry.subMenu && entry.arrow ? entry.arrow.width + entry.spacing : 0
        // A submenu may name its title as shown (a Mac's menu: its text doubles every "&").
        text: entry.subMenu && entry.subMenu.shownTitle !== undefined ? entry.subMenu.shownTitle : entry.text
        textFormat: Text.PlainText
        font: entry.font
        color: entry.destructive ? (ToviStyle.dark ? "#ff8a80" : "#c62f2f") : entry.palette.windowText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
