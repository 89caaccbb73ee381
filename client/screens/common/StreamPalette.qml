// The stream screen's twelve scheme colours: the first value in the dark scheme, the second
// otherwise. The scheme is the kit's.
pragma Singleton
import QtQuick
import Tovi.Interface
import Tovi.Screens

QtObject {
    readonly property bool dark: ToviStyle.dark
    function pick(d, l) { return dark ? d : l }
    readonly property color bar: pick("#17392F", "#DFF4E9")
    readonly property color control: pick("#102A24", "#FCFFF9")
    readonly property color controlOpen: pick("#235747", "#B8F0DC")
    readonly property color accent: pick("#E2F5E9", "#29463D")
    readonly property color text: pick("#E2F5E9", "#29463D")
    readonly property color barLabel: pick("#B2CFC0", "#455D54")
    readonly property color muted: pick("#B2CFC0", "#455D54")
    readonly property color panel: pick("#102A24", "#FCFFF9")
    readonly property color trackpad: pick("#264F63", "#B6E6FF")
    readonly property color thumbBody: pick("#235747", "#B8F0DC")
    readonly property color thumbTitleBar: pick("#493E67", "#D8CCFF")
    readonly property color iconFallback: pick("#574925", "#FFE9A3")
}
