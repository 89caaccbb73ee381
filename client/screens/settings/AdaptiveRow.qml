// A row with its control beside the title when both fit, else under it.
import QtQuick
import Tovi.Screens

Item {
    id: row
    property string title
    property bool pending: false
    default property alias control: holder.data
    width: parent ? parent.width : 0
    readonly property Item controlItem: holder.children.length > 0 ? holder.children[0] : null
    readonly property real controlWidth: controlItem ? controlItem.implicitWidth : 0
    readonly property real controlHeight: controlItem ? controlItem.implicitHeight : 0
    readonly property bool side: title.implicitWidth + 8 + controlWidth <= width - 28
    implicitHeight: side ? Math.max(44, controlHeight) : title.implicitHeight + 8 + controlHeight + 16
    height: implicitHeight

    RowTitle {
        id: title
        x: 14
        y: row.side ? (row.height - height) / 2 : 8
        text: row.title
        pending: row.pending
        Accessible.ignored: true
    }
    // A control that can wrap (segments) is given the row's room; one wider than the row even
    // under the title slides sideways instead of being cut off.
    Binding {
        target: row.controlItem
        property: "maxWidth"
        value: row.width - 28
        when: row.controlItem !== null && row.controlItem.maxWidth !== undefined
    }
    Flickable {
        width: Math.min(row.controlWidth, row.width - 28)
        height: row.controlHeight
        x: row.side ? row.width - 14 - width : 14
        y: row.side ? (row.height - height) / 2 : title.y + title.height + 8
        contentWidth: row.controlWidth
        interactive: contentWidth > width
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.HorizontalFlick
        clip: interactive
        Item {
            id: holder
            width: row.controlWidth
            height: row.controlHeight
        }
    }
}
