// The Mac's apps under a search field: first the apps with open windows (a tap shows one, a
// further tap the next), then every other app (a tap asks the Mac to open it).
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: drawer
    property var model
    objectName: "appDrawer"

    ToviPixelShape { x: 0; y: 24; width: parent.width; height: parent.height; unit: 2; color: Qt.rgba(0, 0, 0, 0.35) }
    ToviPixelShape {
        anchors.fill: parent
        unit: 2
        color: StreamPalette.bar
        borderColor: Qt.rgba(1, 1, 1, 0.10)
        borderWidth: 1
    }
    MouseArea { anchors.fill: parent } // taps on the panel stay in it

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 6

        Item {
            width: parent.width
            height: 48
            ToviPixelShape { anchors.fill: parent; unit: 2; color: StreamPalette.control }
            Row {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10
                ToviToolbarIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "magnifyingglass"
                    color: StreamPalette.muted
                }
                TextInput {
                    id: field
                    objectName: "drawerSearch"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 34
                    text: drawer.model.search
                    onTextEdited: drawer.model.search = text
                    font: ToviStyle.font(15)
                    color: StreamPalette.text
                    clip: true
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    Accessible.name: "搜尋 Mac 上的 App"
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: field.text.length === 0
                        text: "搜尋 " + drawer.model.macName + " 上的 App"
                        textFormat: Text.PlainText
                        font: field.font
                        color: StreamPalette.muted
                    }
                }
            }
        }

        Flickable {
            width: parent.width
            height: parent.height - 54
            contentHeight: lists.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: lists
                width: parent.width
                spacing: 6
                DrawerHeader { text: "正在開啟"; visible: drawer.model.openApps.length > 0 }
                Repeater {
                    model: drawer.model.openApps
                    delegate: DrawerRow {
                        objectName: "openApp_" + modelData.bundleID
                        height: 50
                        highlighted: modelData.highlighted
                        title: modelData.name
                        trailing: ToviWords.text(modelData.trailing)
                        icon: modelData.icon
                        initials: modelData.initials
                        onClicked: drawer.model.showApp(modelData.bundleID)
                    }
                }
                Item { width: 1; height: 2; visible: drawer.model.closedApps.length > 0 }
                DrawerHeader { text: "所有 App"; visible: drawer.model.closedApps.length > 0 }
                Repeater {
                    model: drawer.model.closedApps
                    delegate: DrawerRow {
                        objectName: "closedApp_" + modelData.bundleID
                        height: 46
                        title: modelData.name
                        icon: modelData.icon
                        initials: modelData.initials
                        onClicked: drawer.model.launchApp(modelData.bundleID)
                    }
                }
            }
        }
    }
}
