// The app lock over a whole window, its menu bar included: nothing while the program is unlocked
// and active; otherwise the veil, and while locked the lock notice with its unlock button, or the
// password prompt while the owner is asked. While it covers it holds the keyboard, so no key
// reaches the content (or the Mac) underneath, and it gives the keyboard back after; the
// program's lock gate keeps every other way in shut meanwhile.
import QtQuick
import QtQuick.Window
import Tovi.Interface
import Tovi.Features

Item {
    id: overlay
    objectName: "appLockOverlay"
    property var controller: null
    // The content the veil blurs, at the bottom of the covered area; what lies above it (the menu
    // bar) is covered opaquely. Without it (or without a GPU scene) the whole veil is opaque.
    property Item source: null
    property bool dark: ToviStyle.dark

    readonly property bool covering: controller !== null && (controller.isLocked || controller.isPrivacyVeiled)
    readonly property bool noticeShown: covering && controller.isLocked
    readonly property var prompt: controller !== null ? controller.prompt : null
    readonly property bool asking: prompt !== null && prompt.asking
    readonly property bool checking: prompt !== null && prompt.checking
    readonly property color ink: ToviStyle.ink(dark)

    visible: covering
    z: 1000

    // Each time the notice comes into view it asks for the owner, unless a request is out.
    onNoticeShownChanged: if (noticeShown) controller.unlockIfNeeded()
    Component.onCompleted: {
        if (covering) holdKeys()
        if (noticeShown) controller.unlockIfNeeded()
    }

    property Item focusBefore: null
    function holds(item) {
        for (let up = item; up; up = up.parent)
            if (up === overlay) return true
        return false
    }
    function holdKeys() {
        const current = overlay.Window.activeFocusItem
        if (current && !holds(current)) overlay.focusBefore = current
        keys.forceActiveFocus()
    }
    onCoveringChanged: {
        if (covering) {
            holdKeys()
        } else {
            if (overlay.focusBefore) overlay.focusBefore.forceActiveFocus()
            overlay.focusBefore = null
        }
    }
    // Later: the field is enabled by the same change.
    onAskingChanged: Qt.callLater(() => {
        if (overlay.asking) password.forceActiveFocus()
        else if (overlay.covering) keys.forceActiveFocus()
    })

    // The veil: the content shrunk to a coarse mosaic under a tint of the card colour.
    ShaderEffectSource {
        id: mosaic
        x: 0
        y: overlay.source !== null ? overlay.height - overlay.source.height : 0
        width: overlay.source !== null ? overlay.source.width : overlay.width
        height: overlay.source !== null ? overlay.source.height : overlay.height
        visible: overlay.covering && overlay.source !== null
        sourceItem: visible ? overlay.source : null
        textureSize: Qt.size(Math.max(1, Math.ceil(width / 28)), Math.max(1, Math.ceil(height / 28)))
        smooth: true
        live: true
    }
    Rectangle {
        objectName: "appLockVeil"
        anchors.fill: parent
        color: ToviStyle.card(overlay.dark)
        opacity: mosaic.visible ? 0.78 : 1
    }
    Rectangle {
        width: parent.width
        height: mosaic.visible ? mosaic.y : 0
        color: ToviStyle.card(overlay.dark)
    }
    // Every touch, click, hover and wheel stops here.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => { wheel.accepted = true }
    }
    // Every finger too, however many: none reaches the picture's touch surface.
    MultiPointTouchArea { anchors.fill: parent; mouseEnabled: false }
    // Keys end here, Tab included, so focus never walks to the content underneath.
    FocusScope {
        id: keys
        anchors.fill: parent
        Keys.onPressed: (event) => { event.accepted = true }


        Column {
            id: notice
            objectName: "appLockNotice"
            visible: overlay.noticeShown
            anchors.centerIn: parent
            width: Math.min(parent.width - 56, 360)
            spacing: 16

            ToviPixelIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 46
                height: 46
                kind: "shield"
                color: overlay.ink
            }
            Text {
                objectName: "appLockTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Velnor Tovi 已上鎖"
                textFormat: Text.PlainText
                font.family: ToviStyle.bodyFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: overlay.ink
            }
            // The desktop's own check: this account's password.
            Text {
                objectName: "appLockExplanation"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(300, parent.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "需輸入這個帳號的密碼才能檢視遠端桌面。"
                textFormat: Text.PlainText
                font: ToviStyle.font(13)
                color: ToviStyle.secondary(overlay.dark)
            }
            Text {
                objectName: "appLockError"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(300, parent.width)
                visible: overlay.controller !== null && overlay.controller.lastError.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: overlay.controller !== null ? overlay.controller.lastError : ""
                textFormat: Text.PlainText
                font: ToviStyle.font(12)
                color: overlay.dark ? "#FF9F0A" : "#C35F00"
            }
            ToviButton {
                objectName: "appLockUnlock"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !overlay.asking && !overlay.checking
                tone: "mint"
                dark: overlay.dark
                text: "立即解鎖"
                leftPadding: 18
                rightPadding: 18
                topPadding: 10
                bottomPadding: 10 + 3
                contentItem: Row {
                    spacing: 8
                    LockGlyph { symbol: "key"; width: 24; height: 24; color: overlay.ink; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "立即解鎖"
                        textFormat: Text.PlainText
                        font: ToviStyle.font(18)
                        color: overlay.ink
                    }
                }
                onClicked: overlay.controller.unlockIfNeeded()
            }

            // The password prompt: the account's own password, checked off the main thread.
            Column {
                objectName: "appLockPrompt"
                visible: overlay.asking || overlay.checking
                width: parent.width
                spacing: 12
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: overlay.checking ? "驗證中…" : (overlay.prompt !== null ? overlay.prompt.reason : "")
                    textFormat: Text.PlainText
                    font: ToviStyle.font(13)
                    color: overlay.ink
                }
                Item {
                    width: parent.width
                    height: 48
                    ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 2; dark: overlay.dark }
                    TextInput {
                        id: password
                        objectName: "appLockPassword"
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        verticalAlignment: TextInput.AlignVCenter
                        echoMode: TextInput.Password
                        enabled: overlay.asking
                        font.pixelSize: 15
                        color: overlay.ink
                        clip: true
                        inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        Accessible.name: "密碼"
                        onAccepted: submitButton.clicked()
                        Keys.onEscapePressed: overlay.prompt.dismiss()
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: password.text.length === 0
                            text: "本機帳號密碼"
                            textFormat: Text.PlainText
                            font: password.font
                            color: ToviStyle.secondary(overlay.dark)
                        }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    ToviButton {
                        id: submitButton
                        objectName: "appLockSubmit"
                        text: "解鎖"
                        tone: "mint"
                        dark: overlay.dark
                        enabled: overlay.asking
                        onClicked: {
                            const typed = password.text
                            password.text = ""
                            overlay.prompt.submit(typed)
                        }
                    }
                    ToviButton {
                        objectName: "appLockCancel"
                        text: "取消"
                        dark: overlay.dark
                        enabled: overlay.asking
                        onClicked: {
                            password.text = ""
                            overlay.prompt.dismiss()
                        }
                    }
                }
            }
        }
    }
}
