// The stream screen's spring for what changes with the open lights menu (the card's grow, the
// menu's coming and going, the clipboard chip stepping aside): a quick spring that settles in
// about 0.3 s with a barely visible overshoot.
import QtQuick
import Tovi.Screens

NumberAnimation {
    duration: 300
    easing.type: Easing.OutBack
    easing.overshoot: 0.6
}
