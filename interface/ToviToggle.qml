// The kit's switch: the label, then a pill whose knob reads "開" at the right when on and "關" at
// the left when off. The whole row is one button: a tap anywhere flips the value once.
import QtQuick
import Tovi.Interface
import QtQuick.Layouts
import QtQuick.Templates as T

T.Switch {
    id: control

    property bool dark: ToviStyle.dark

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(44, row.implicitHeight)
    opacity: enabled ? 1 : 0.45
    Accessible.name: text
    // Space flips a focused switch (the control's own); Return and Enter do the same.
    Keys.onReturnPressed: { control.toggle(); control.toggled() }
    Keys.onEnterPressed: { control.toggle(); control.toggled() }

    ToviFocusRing { radius: 4 }

    // The pill is not a drag handle: the value changes on a whole tap only.
    indicator: null

    contentItem: RowLayout {
        id: row
        spacing: 12

        Text {
            objectName: "toggleLabel"
            Layout.fillWidth: true
            text: control.text
            font: ToviStyle.font(17)
            color: ToviStyle.ink(control.dark)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        Item { Layout.minimumWidth: 8 - row.spacing; Layout.preferredWidth: 8 - row.spacing }

        ToviPixelPanel {
            objectName: "togglePill"
            Layout.preferredWidth: 58
            Layout.preferredHeight: 34
            tone: control.checked ? "mint" : "paper"
            unit: 1
            dark: control.dark
            Accessible.ignored: true

            ToviPixelPanel {
                objectName: "toggleKnob"
                width: 24
                height: 24
                x: control.checked ? parent.width - 4 - width : 4
                anchors.verticalCenter: parent.verticalCenter
                tone: "paper"
                unit: 1
                dark: control.dark

                Text {
                    anchors.fill: parent
                    text: control.checked ? "開" : "關"
                    font: ToviStyle.font(14)
                    color: ToviStyle.ink(control.dark)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
        }
    }
}
