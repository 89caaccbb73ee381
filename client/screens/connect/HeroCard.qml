// The connect screen's hero: the pixel scene, the tagline, the view-only switch (the window's
// session holds the value: it is set before dialling and survives the session) and the hint.
import QtQuick
import Tovi.Interface
import Tovi.Screens

ToviSurface {
    id: hero
    required property var session
    // The two-column arrangement, where the hero is the whole left column.
    property bool wide: false
    objectName: "hero"
    tone: "sky"

    Column {
        width: parent.width
        spacing: 12
        ToviPixelScene {
            objectName: "heroScene"
            width: parent.width
            height: hero.wide ? 192 : 120
            dark: ToviStyle.dark
        }
        ToviPixelText {
            objectName: "tagline"
            text: "Tovi，隨身帶著。"
            size: hero.wide ? 36 : 24
            color: ToviStyle.ink(ToviStyle.dark)
            Accessible.role: Accessible.Heading
        }
        ToviToggle {
            objectName: "viewOnlySwitch"
            width: parent.width
            text: "僅觀看畫面"
            checked: hero.session.viewOnly
            onToggled: hero.session.viewOnly = checked
        }
        Text {
            width: parent.width
            text: "選一台 Mac，接著用熟悉的視窗。"
            wrapMode: Text.Wrap
            font: ToviStyle.font(16)
            color: ToviStyle.secondary(ToviStyle.dark)
        }
    }
}
