// The settings panel over the stream: the Mac's name and the running stream's readout with
// "完成", the list of the Mac's and this computer's settings (scrolling when it does not fit),
// and the foot that ends the session. It only asks for itself to be closed (`close`); the stream
// screen decides when it is shown. Esc closes it too.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

Item {
    id: panel
    required property var settings      // the HostSettingsModel
    required property var screenModel   // the StreamScreenModel
    property var thisDevice: null       // this device's section (ThisDeviceModel), or null
    signal close()
    objectName: "hostSettingsPanel"
    readonly property var h: settings.header
    Accessible.role: Accessible.Dialog
    Accessible.name: settings.mac + " 的設定"

    EscapeKey { onTriggered: panel.close() }
    // The Mac kept its settings, or a settings problem came: spoken.
    Connections {
        target: panel.settings
        function onRefused(line) { Announcer.post(panel, line) }
    }

    ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 3; dark: ToviStyle.dark }

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: 14

        // The header: the Mac's name over the readout, and "完成".
        Item {
            id: header
            width: parent.width
            height: Math.max(titleBlock.implicitHeight, done.implicitHeight) + 12
            Column {
                id: titleBlock
                x: 4
                width: parent.width - 8 - done.width - 8
                spacing: 2
                Text {
                    objectName: "settingsTitle"
                    width: parent.width
                    text: panel.h.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font: ToviStyle.font(20)
                    color: StreamPalette.text
                    Accessible.role: Accessible.Heading
                }
                Column {
                    objectName: "settingsReadout"
                    visible: panel.h.hasReport
                    width: parent.width
                    spacing: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: panel.h.spoken || ""
                    Repeater {
                        model: panel.h.hasReport ? [panel.h.readout, panel.h.virtualDisplay ? "虛擬顯示器" : "",
                                                    panel.h.awayLine, panel.h.awayHeader] : []
                        Text {
                            required property var modelData
                            required property int index
                            objectName: "readoutLine" + index
                            visible: modelData.length > 0
                            width: parent.width
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: ToviStyle.font(13)
                            color: StreamPalette.muted
                            Accessible.ignored: true
                        }
                    }
                }
            }
            T.Button {
                id: done
                Keys.onReturnPressed: done.clicked()
                Keys.onEnterPressed: done.clicked()
                ToviFocusRing {}
                objectName: "settingsDone"
                anchors.right: parent.right
                anchors.rightMargin: 4
                y: 0
                topPadding: 11
                bottomPadding: 11
                leftPadding: 4
                rightPadding: 4
                text: "完成"
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                onClicked: panel.close()
                contentItem: Text {
                    text: done.text
                    font.family: ToviStyle.font(17).family
                    font.pixelSize: ToviStyle.font(17).pixelSize
                    font.bold: true
                    color: StreamPalette.accent
                }
                background: Item {}
            }
        }

        // The list, scrolling when it does not fit.
        Flickable {
            id: scroller
            objectName: "settingsScroller"
            anchors.top: header.bottom
            anchors.bottom: foot.top
            anchors.bottomMargin: 10
            width: parent.width
            contentHeight: list.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: scroller.interactive ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff }
            SettingsList {
                id: list
                width: scroller.width - (scroller.interactive ? 12 : 0)
                panel: panel.settings
                screenModel: panel.screenModel
                thisDevice: panel.thisDevice
            }
        }

        // The foot: the one way to end the session from the stream screen.
        T.Button {
            id: foot
            Keys.onReturnPressed: foot.clicked()
            Keys.onEnterPressed: foot.clicked()
            ToviFocusRing {}
            objectName: "settingsDisconnect"
            anchors.bottom: parent.bottom
            width: parent.width
            implicitHeight: 44
            readonly property string longLabel: "中斷與 " + panel.settings.mac + " 的連線"
            TextMetrics { id: longMetrics; font: ToviStyle.font(16); text: foot.longLabel }
            readonly property bool fits: longMetrics.advanceWidth + 14 * 2 + 26 <= width
            text: fits ? longLabel : "中斷連線"
            Accessible.name: longLabel
            onClicked: panel.settings.disconnect()
            background: ToviPixelPanel { tone: "paper"; unit: 3; dark: ToviStyle.dark }
            contentItem: Row {
                leftPadding: 14
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "ⓧ"
                    font: ToviStyle.font(16)
                    color: StreamPalette.accent
                    Accessible.ignored: true
                }
                Text {
                    objectName: "disconnectLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: foot.text
                    textFormat: Text.PlainText
                    font: ToviStyle.font(16)
                    color: StreamPalette.accent
                }
            }
        }
    }
}
