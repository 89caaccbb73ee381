// Reading in a tall window: the size of a streamed window's text in whole steps, with a reset;
// while the whole desktop is streamed, the advice to pick a window first.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: reading
    required property var panel
    required property var screenModel
    readonly property var scale: screenModel.textScale
    readonly property real current: scale === undefined || scale === null ? 1 : scale
    width: parent ? parent.width : 0
    objectName: "readingControls"

    Text {
        x: 14
        topPadding: 8
        bottomPadding: 8
        objectName: "readingHeader"
        text: "直向閱讀"
        font: ToviStyle.font(16)
        color: StreamPalette.muted
        Accessible.role: Accessible.Heading
    }
    Item {
        visible: reading.panel.list.activeKind === "window"
        width: parent.width
        height: visible ? box.implicitHeight + 28 : 0
        ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 2; dark: ToviStyle.dark }
        Column {
            id: box
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            Text { text: "視窗文字"; font: ToviStyle.font(16); color: StreamPalette.text }
            Row {
                width: parent.width
                spacing: 8
                ToviButton {
                    objectName: "textSmaller"
                    width: 32; height: 32
                    tone: "sky"; compact: true
                    text: "−"
                    Accessible.name: "縮小視窗文字"
                    enabled: !(reading.scale !== undefined && reading.scale !== null && reading.scale <= 0.5)
                    onClicked: reading.screenModel.textScale = reading.panel.stepText(reading.scale, -1)
                }
                ToviButton {
                    objectName: "textReset"
                    width: parent.width - 2 * 32 - 16
                    height: 32
                    tone: "sky"; compact: true
                    text: reading.screenModel.scaleLabel(reading.current) + "× · 重設"
                    Accessible.name: "重設視窗文字大小"
                    Accessible.description: reading.screenModel.scaleLabel(reading.current) + " 倍"
                    onClicked: reading.screenModel.textScale = 1.0
                }
                ToviButton {
                    objectName: "textLarger"
                    width: 32; height: 32
                    tone: "sky"; compact: true
                    text: "＋"
                    Accessible.name: "放大視窗文字"
                    enabled: !(reading.scale !== undefined && reading.scale !== null && reading.scale >= 1.5)
                    onClicked: reading.screenModel.textScale = reading.panel.stepText(reading.scale, 1)
                }
            }
        }
    }
    Footnote {
        topSpace: 6
        text: reading.panel.list.activeKind === "window" ? "點 −／＋調整。也可按住工具列 Aa，向右拖曳放大文字。"
                                                        : "整個 Mac 桌面會縮到螢幕內。先從「視窗」選單一視窗，再調整文字大小，會更好閱讀。"
    }
}
