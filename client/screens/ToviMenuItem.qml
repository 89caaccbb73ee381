// A menu entry whose title is shown as written: plain text, so a Mac's or a group's name never
// turns into markup and "&" stays a character instead of marking a shortcut letter.
import QtQuick
import QtQuick.Controls as Controls

Controls.MenuItem {
    id: entry
    contentItem: Text {
        leftPadding: entry.checkable && entry.indicator ? entry.indicator.width + entry.spacing : 0
        rightPadding: entry.subMenu && entry.arrow ? entry.arrow.width + entry.spacing : 0
        text: entry.text
        textFormat: Text.PlainText
        font: entry.font
        color: entry.palette.windowText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
