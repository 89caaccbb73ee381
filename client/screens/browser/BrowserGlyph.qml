// A folder or a document drawn in the kit's square pixels, 20 × 20.
import QtQuick
import Tovi.Screens

Item {
    id: glyph
    property bool folder: false
    property color color: "black"
    implicitWidth: 20
    implicitHeight: 20
    Accessible.ignored: true

    // Folder: a tab over a body.
    Rectangle { visible: glyph.folder; x: 1; y: 4; width: 8; height: 3; color: glyph.color }
    Rectangle { visible: glyph.folder; x: 1; y: 6; width: 18; height: 11; color: glyph.color }
    // Document: a page with a folded corner and two lines.
    Rectangle { visible: !glyph.folder; x: 4; y: 1; width: 9; height: 18; color: glyph.color }
    Rectangle { visible: !glyph.folder; x: 13; y: 5; width: 3; height: 14; color: glyph.color }
    Rectangle { visible: !glyph.folder; x: 13; y: 1; width: 1; height: 4; color: glyph.color; opacity: 0.5 }
    Rectangle { visible: !glyph.folder; x: 6; y: 9; width: 8; height: 2; color: Qt.rgba(1, 1, 1, 0.7) }
    Rectangle { visible: !glyph.folder; x: 6; y: 13; width: 8; height: 2; color: Qt.rgba(1, 1, 1, 0.7) }
}
