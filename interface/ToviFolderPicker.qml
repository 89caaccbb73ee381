// Picks one folder: the desktop's own folder dialog where the desktop offers one, else the kit's
// folder chooser, which chooses the folder the person went into (Qt Quick's own fallback would hand
// back the first folder inside it, and nothing in an empty one). Declare it inside the item whose
// window it opens over.
import QtQuick
import QtQuick.Dialogs
import Tovi.Interface

QtObject {
    id: picker
    property string title
    property string acceptLabel: "選擇"
    property string rejectLabel: "取消"
    // Where the picker opens.
    property url currentFolder
    // The folder chosen, once accepted.
    property url selectedFolder
    readonly property bool visible: desktop.visible || sheet.visible
    signal accepted()
    signal rejected()

    function open() {
        if (ToviFolders.desktopDialogs()) desktop.open()
        else {
            sheet.parent = ToviFolders.windowItem(picker)
            sheet.start(picker.currentFolder)
        }
    }
    function accept() {
        if (sheet.visible) sheet.choose()
        else if (desktop.visible) desktop.accept()
    }
    function reject() {
        if (sheet.visible) sheet.close()
        else if (desktop.visible) desktop.reject()
    }

    property FolderDialog desktop: FolderDialog {
        title: picker.title
        acceptLabel: picker.acceptLabel
        rejectLabel: picker.rejectLabel
        currentFolder: picker.currentFolder
        onAccepted: {
            picker.selectedFolder = selectedFolder
            picker.accepted()
        }
        onRejected: picker.rejected()
    }
    property ToviFolderSheet sheet: ToviFolderSheet {
        objectName: picker.objectName + ".sheet"
        title: picker.title
        acceptLabel: picker.acceptLabel
        rejectLabel: picker.rejectLabel
        onChosen: (folder) => {
            picker.selectedFolder = folder
            picker.accepted()
        }
        onCancelled: picker.rejected()
    }
}
