// The settings panel's entry "瀏覽 Mac 檔案…": shown while the Mac serves its files, takes input
// and the session is not view-only; it opens the Mac's file browser sheet, which lives while
// the entry does (closing the panel closes it).
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

Column {
    id: entry
    required property var panel
    readonly property var browser: panel.browser
    property bool showingFileBrowser: false
    width: parent ? parent.width : 0
    visible: browser.offered
    height: visible ? implicitHeight : 0
    onVisibleChanged: if (!visible) showingFileBrowser = false

    T.Button {
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        ToviFocusRing {}
        objectName: "fileBrowserButton"
        x: 14
        width: parent.width - 28
        implicitHeight: 44
        onClicked: entry.showingFileBrowser = true
        contentItem: Text {
            text: "瀏覽 Mac 檔案…"
            verticalAlignment: Text.AlignVCenter
            font: ToviStyle.font(16)
            color: StreamPalette.accent
        }
        background: Item {}
    }
    Loader {
        active: entry.showingFileBrowser
        sourceComponent: ToviRemoteFileBrowserView {
            browser: entry.browser
            onClosed: entry.showingFileBrowser = false
        }
        onLoaded: item.open()
    }
}
