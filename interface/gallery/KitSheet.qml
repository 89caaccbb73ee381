// Every element of the kit in one colour scheme.
import QtQuick
import QtQuick.Layouts
import Tovi.Interface

Item {
    id: sheet
    property bool dark: false
    property bool showMenus: true
    readonly property color ink: ToviStyle.ink(dark)
    readonly property color secondary: ToviStyle.secondary(dark)

    implicitWidth: 900
    implicitHeight: column.implicitHeight + 48

    component Heading: Text {
        font: ToviStyle.font(15)
        color: sheet.secondary
        textFormat: Text.PlainText
        Layout.topMargin: 6
    }

    ToviBackdrop {
        anchors.fill: parent
        dark: sheet.dark
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 12

        RowLayout {
            spacing: 14
            ToviMark {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                color: sheet.ink
            }
            ToviWordmark { size: 34; dark: sheet.dark }
            Item { Layout.fillWidth: true }
            Text {
                text: sheet.dark ? "深色配色" : "淺色配色"
                font: ToviStyle.font(18)
                color: sheet.secondary
            }
        }

        Heading { text: "色調與像素面板" }
        Row {
            spacing: 10
            Repeater {
                model: ToviStyle.tones
                ToviPixelPanel {
                    required property string modelData
                    required property int index
                    width: 132
                    height: 56
                    tone: modelData
                    unit: 3
                    dark: sheet.dark
                    Text {
                        anchors.centerIn: parent
                        text: ["紙", "薄荷", "玫瑰", "奶油", "天空", "薰衣草"][parent.index] + " " + parent.tone
                        font: ToviStyle.font(15)
                        color: sheet.ink
                    }
                }
            }
        }

        Heading { text: "像素圖示（36 點與 24 點）與工具列圖示" }
        RowLayout {
            spacing: 12
            Repeater {
                model: ToviStyle.iconKinds
                Column {
                    required property string modelData
                    spacing: 6
                    ToviPixelIcon { width: 36; height: 36; kind: parent.modelData; color: sheet.ink }
                    ToviPixelIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 24
                        height: 24
                        kind: parent.modelData
                        color: sheet.secondary
                    }
                }
            }
            Item { Layout.preferredWidth: 6 }
            Grid {
                columns: 3
                spacing: 6
                Repeater {
                    model: ["desktopcomputer", "gearshape.fill", "keyboard", "magnifyingglass", "menubar.rectangle"]
                    ToviPixelPanel {
                        required property string modelData
                        width: 32
                        height: 32
                        tone: "paper"
                        unit: 2
                        dark: sheet.dark
                        ToviToolbarIcon { anchors.centerIn: parent; symbol: parent.modelData; color: sheet.ink }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 28

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 420
                Layout.maximumWidth: 420
                spacing: 12

                Heading { text: "像素外形（階梯 1、2、4、8）" }
                Row {
                    spacing: 12
                    Repeater {
                        model: [1, 2, 4, 8]
                        ToviPixelShape {
                            required property int modelData
                            width: 84
                            height: 44
                            unit: modelData
                            color: ToviStyle.tone("mint", sheet.dark)
                            borderColor: sheet.ink
                            borderWidth: 2
                        }
                    }
                    ToviPixelShape { width: 12; height: 44; unit: 4; color: sheet.ink }
                }

                Heading { text: "按鈕" }
                GridLayout {
                    columns: 3
                    columnSpacing: 10
                    rowSpacing: 8
                    Repeater {
                        model: ToviStyle.tones
                        ToviButton {
                            required property string modelData
                            required property int index
                            text: ["連線", "配對 Mac", "中斷連線", "再試一次", "打開設定", "關於"][index]
                            tone: modelData
                            dark: sheet.dark
                        }
                    }
                    ToviButton { text: "精簡按鈕"; compact: true; tone: "sky"; dark: sheet.dark }
                    ToviButton { text: "停用"; enabled: false; tone: "mint"; dark: sheet.dark }
                    ToviButton { text: "按下"; down: true; tone: "butter"; dark: sheet.dark }
                }

                Heading { text: "步驟與卡片" }
                RowLayout {
                    spacing: 16
                    ColumnLayout {
                        spacing: 6
                        ToviStepLabel { number: 1; title: "建立帳號"; dark: sheet.dark }
                        ToviStepLabel { number: 2; title: "安裝 Tailscale"; dark: sheet.dark }
                        ToviStepLabel { number: 12; title: "輸入配對碼"; dark: sheet.dark }
                    }
                    ToviSurface {
                        tone: "lavender"
                        dark: sheet.dark
                        Column {
                            spacing: 6
                            Text {
                                text: ToviWords.text("Pair with Studio")
                                font: ToviStyle.font(20)
                                color: sheet.ink
                            }
                            Text {
                                width: 190
                                wrapMode: Text.Wrap
                                text: ToviWords.text("Connected to Studio") + "・" + ToviWords.route("through your VPN")
                                font: ToviStyle.font(14)
                                color: sheet.secondary
                            }
                        }
                    }
                }
                Heading { text: "像素場景" }
                ToviPixelScene {
                    Layout.preferredWidth: 352
                    Layout.preferredHeight: 192
                    dark: sheet.dark
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 400
                Layout.maximumWidth: 400
                spacing: 10

                Heading { text: "開關" }
                ToviToggle { Layout.fillWidth: true; text: "共享剪貼簿"; checked: true; dark: sheet.dark }
                ToviToggle { Layout.fillWidth: true; text: "顯示每秒統計"; checked: false; dark: sheet.dark }
                ToviToggle { Layout.fillWidth: true; text: "停用的開關"; enabled: false; checked: true; dark: sheet.dark }

                Heading { text: "選擇器" }
                RowLayout {
                    spacing: 16
                    ToviSegmentPicker {
                        title: "每秒張數上限"
                        dark: sheet.dark
                        selection: 60
                        choices: [["30", 30], ["60", 60], ["120", 120]]
                    }
                    ToviSegmentPicker {
                        title: "解析度"
                        dark: sheet.dark
                        selection: "retina"
                        choices: [["標準", "standard"], ["高解析", "retina"]]
                    }
                }
                ToviChoicePicker {
                    Layout.fillWidth: true
                    title: "沒有相符的選項"
                    dark: sheet.dark
                    selection: 12500000
                    choices: [["均衡", 15000000]]
                }
                ToviChoicePicker {
                    id: quality
                    Layout.fillWidth: true
                    title: "畫質（選單已打開）"
                    dark: sheet.dark
                    selection: 25000000
                    choices: [4000000, 8000000, 15000000, 25000000, 40000000, 80000000, 150000000].map(
                                 rate => [ToviWords.quality(rate, false), rate])
                    onChosen: value => selection = value
                    Component.onCompleted: if (sheet.showMenus) openMenu()
                }
                // Room for the open menu.
                Item { Layout.preferredHeight: 316 }
                Heading { text: "字體：內文與像素字" }
                RowLayout {
                    spacing: 20
                    ColumnLayout {
                        Text { text: "遠端桌面，隨手可及"; font: ToviStyle.font(16); color: sheet.ink }
                        Text { text: "遠端桌面 22"; font: ToviStyle.font(22); color: sheet.ink }
                    }
                    ColumnLayout {
                        ToviPixelText { text: "像素字 12 點 Mac"; size: 12; color: sheet.ink }
                        ToviPixelText { text: "像素字 24"; size: 24; color: sheet.ink }
                        Text {
                            text: "大像素字 24"
                            font: ToviStyle.pixelFont(24)
                            renderType: Text.NativeRendering
                            color: sheet.ink
                        }
                    }
                }


            }
        }
    }
}
