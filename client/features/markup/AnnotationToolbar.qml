// The live annotation toolbar, over the top of the picture while this device annotates: the tool
// and ink menus, "清除" (asks the Mac to clear; the marks go when its answer comes) and "完成";
// with the text tool also the field whose words it places.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface

Item {
    id: bar
    required property var markup
    visible: markup !== null && markup.drawing
    objectName: "annotationToolbar"
    implicitWidth: panel.width + 8
    implicitHeight: panel.height + 8

    function choices(labels) {
        return labels.map((label, index) => [label, index])
    }

    Rectangle {
        id: panel
        x: 4
        y: 4
        width: stack.width + 12
        height: stack.height + 12
        radius: 8
        color: ToviStyle.dark ? "#e6222428" : "#e6f2f2f4"
        Column {
            id: stack
            x: 6
            y: 6
            spacing: 8
            Row {
                spacing: 8
                anchors.horizontalCenter: parent.horizontalCenter
                ToviChoicePicker {
                    objectName: "annotationTool"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "工具"
                    choices: bar.markup ? bar.choices(bar.markup.toolLabels) : []
                    selection: bar.markup ? bar.markup.toolLabels.indexOf(bar.markup.tool) : 0
                    onChosen: value => {
                        bar.markup.tool = bar.markup.toolLabels[value]
                        selection = Qt.binding(() => bar.markup ? bar.markup.toolLabels.indexOf(bar.markup.tool) : 0)
                    }
                }
                ToviChoicePicker {
                    objectName: "annotationInk"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "顏色"
                    choices: bar.markup ? bar.choices(bar.markup.inkLabels) : []
                    selection: bar.markup ? bar.markup.ink : 0
                    onChosen: value => {
                        bar.markup.ink = value
                        selection = Qt.binding(() => bar.markup ? bar.markup.ink : 0)
                    }
                }
                ToviButton {
                    objectName: "annotationClear"
                    anchors.verticalCenter: parent.verticalCenter
                    compact: true
                    text: "清除"
                    enabled: bar.markup !== null && bar.markup.hasMarks
                    onClicked: bar.markup.clearMarks()
                }
                ToviButton {
                    objectName: "annotationDone"
                    anchors.verticalCenter: parent.verticalCenter
                    compact: true
                    text: "完成"
                    onClicked: bar.markup.finishAnnotating()
                }
            }
            Controls.TextField {
                objectName: "annotationText"
                visible: bar.markup !== null && bar.markup.tool === "文字"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 270
                placeholderText: "輸入文字後點選畫面"
                text: bar.markup ? bar.markup.text : ""
                onTextEdited: bar.markup.text = text
            }
        }
    }
}
