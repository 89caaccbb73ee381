// The connect screen's spoken status: each time the screen shows and each time the session's
// status changes, the status is posted as published, untranslated; nothing is spoken for an
// empty status or for the two idle search lines, which the status line does not show either.
import QtQuick
import Tovi.Screens

Item {
    id: announcer
    required property string status
    function announce(text) {
        if (text.length === 0) return
        if (text === "Looking for Macs on this network" || text === "Looking for Macs on this network and nearby") return
        Announcer.post(announcer, text)
    }
    Accessible.role: Accessible.AlertMessage
    Accessible.name: status
    onStatusChanged: announce(status)
    Component.onCompleted: announce(status)
}
