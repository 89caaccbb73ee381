/*
 * Holds the pixel icons as text bitmaps and turns one into squares laid out for a given frame.
 * cells takes the cell size and origin from place, then walks the rows from bitmap and emits a
 * square for each '1'. Two further tables map system symbol names to an icon or to a text
 * character. Lookups by name compare exactly, from the top of a table, and give an empty result
 * for an unknown name.
 */
#include "ToviPixelIcon.h"

#include <array>
#include <cmath>

namespace tovi::ToviPixelIcon {

namespace {

using Bitmap = std::array<std::string_view, 12>;

// One icon. bitmap and name index the table by enum value instead of searching for kind, so an
// entry's position must equal its place in Kind; a new icon goes at the same position in both.
struct IconRow {
    Kind kind;
    std::string_view name;
    Bitmap rows;
};

// clang-format off
const std::array<IconRow, 13> icons{{
    {Kind::mac, "mac", {"011111111110", "110000000011", "101111111101", "101000001101", "101010101101", "101000001101",
                        "101111111101", "110000000011", "011111111110", "000011110000", "000011110000", "001111111100"}},
    {Kind::tablet, "tablet", {"001111111100", "011000000110", "010111111010", "010100001010", "010100001010", "010100001010",
                              "010100001010", "010111111010", "010000000010", "011001100110", "001111111100", "000000000000"}},
    {Kind::cloud, "cloud", {"000011110000", "000110011000", "001100001100", "011000000110", "110000000011", "100000000001",
                            "111111111111", "000000000000", "000010010000", "000111111000", "000010010000", "000000000000"}},
    {Kind::link, "link", {"011100001110", "110110011011", "100011110001", "100001100001", "110000000011", "011000000110",
                          "001100001100", "000110011000", "000011110000", "000001100000", "000000000000", "000000000000"}},
    {Kind::settings, "settings", {"000011110000", "011011110110", "011110011110", "001100001100", "111001100111", "111011110111",
                                  "111011110111", "111001100111", "001100001100", "011110011110", "011011110110", "000011110000"}},
    {Kind::heart, "heart", {"000000000000", "001110011100", "011111111110", "111111111111", "111111111111", "011111111110",
                            "001111111100", "000111111000", "000011110000", "000001100000", "000000000000", "000000000000"}},
    {Kind::check, "check", {"000000000000", "000000000011", "000000000111", "000000001110", "110000011100", "111000111000",
                            "011101110000", "001111100000", "000111000000", "000010000000", "000000000000", "000000000000"}},
    {Kind::play, "play", {"011111111110", "110000000011", "100010000001", "100011000001", "100011100001", "100011110001",
                          "100011110001", "100011100001", "100011000001", "100010000001", "110000000011", "011111111110"}},
    {Kind::shield, "shield", {"000011110000", "001110011100", "111000000111", "100000000001", "100010000101", "100011001101",
                              "100001111001", "110000110011", "011000000110", "001100001100", "000110011000", "000011110000"}},
    {Kind::keyboard, "keyboard", {"000000000000", "111111111111", "100000000001", "101010101011", "100000000001", "110101010101",
                                  "100000000001", "101010101011", "100000000001", "101111111101", "111111111111", "000000000000"}},
    {Kind::search, "search", {"001111100000", "011000110000", "110000011000", "100000001000", "100000001000", "100000001000",
                              "110000011000", "011000110000", "001111111000", "000000011100", "000000001110", "000000000011"}},
    {Kind::menu, "menu", {"000000000000", "111111111111", "100000000001", "101111111101", "100000000001", "101111111101",
                          "100000000001", "101111111101", "100000000001", "111111111111", "000000000000", "000000000000"}},
    {Kind::bolt, "bolt", {"000000000000", "000000000000", "000000000110", "000000011110", "000001111100", "111111111000",
                          "000111111111", "001111100000", "011110000000", "011000000000", "000000000000", "000000000000"}},
}};
// clang-format on

struct SymbolRow {
    // Several symbols may lead to the same kind, such as a plain and a filled variant.
    std::string_view symbol;
    Kind kind;
};

// No name stands both here and in the glyphs table of toolbarGlyph, so a caller may ask the two
// lookups in either order. Icons such as cloud or heart have no symbol and are reached by kind or
// name only.
constexpr std::array<SymbolRow, 12> symbols{{
    {"desktopcomputer", Kind::mac},
    {"display", Kind::mac},
    {"gearshape", Kind::settings},
    {"gearshape.fill", Kind::settings},
    {"keyboard", Kind::keyboard},
    {"keyboard.fill", Kind::keyboard},
    {"magnifyingglass", Kind::search},
    {"sparkle.magnifyingglass", Kind::search},
    {"magnifyingglass.circle", Kind::search},
    {"menubar.rectangle", Kind::menu},
    {"menubar.dock.rectangle", Kind::menu},
    {"bolt.horizontal", Kind::bolt},
}};

} // namespace

// The reference points into the constant table and outlives the call. The index is not checked, so
// kind must be one of the enumerators.
const Bitmap& bitmap(Kind kind) { return icons[static_cast<std::size_t>(kind)].rows; }

std::string_view name(Kind kind) { return icons[static_cast<std::size_t>(kind)].name; }

// The inverse of name, and the way in for text that may be no icon at all.
std::optional<Kind> named(std::string_view name) {
    for (const IconRow& icon : icons) {
        if (icon.name == name) {
            return icon.kind;
        }
    }
    return std::nullopt;
}

// A 40 × 30 frame gives cell 2, since 30 / 12 is 2.5; the icon is then 24 across and starts at x0
// = 8, y0 = 3.
Placement place(double width, double height) {
    Placement p;
    p.cell = std::floor(std::min(width, height) / 12);
    // Frames narrower or lower than 12 have no whole cell. The negated test also catches a cell
    // that is NaN; the zero placement returned tells cells to draw nothing.
    if (!(p.cell > 0)) {
        return {};
    }
    // Rounding down puts the odd point of a remainder on the right or bottom: width 29 with cell 2
    // leaves 5, so 2 on the left and 3 on the right.
    p.x0 = std::floor((width - 12 * p.cell) / 2);
    p.y0 = std::floor((height - 12 * p.cell) / 2);
    return p;
}

std::vector<QRectF> cells(Kind kind, double width, double height) {
    const Placement p = place(width, height);
    std::vector<QRectF> squares;
    if (!(p.cell > 0)) {
        return squares;
    }
    const Bitmap& rows = bitmap(kind);
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 12; ++c) {
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '1') {
                // Origin and cell size are whole numbers, so neighbouring squares meet exactly. In
                // the 40 × 30 frame, column 1 of row 0 starts at (10, 3).
                squares.emplace_back(p.x0 + c * p.cell, p.y0 + r * p.cell, p.cell, p.cell);
            }
        }
    }
    return squares;
}

// The view returned points at a string literal, so it stays valid after the call. No row has an
// empty glyph, so an empty result always means an unknown symbol.
std::string_view toolbarGlyph(std::string_view symbol) {
    struct GlyphRow {
        std::string_view symbol;
        std::string_view glyph;
    };
    // The escapes become UTF-8 only if the compiler's execution character set is UTF-8, which the
    // header's promise depends on. Symbols may share a character, as ipad and iphone do.
    static constexpr std::array<GlyphRow, 14> glyphs{{
        {"arrow.left.and.right", "\u2194"},
        {"arrow.up.and.down", "\u2195"},
        {"hand.tap", "\u261D"},
        {"contextualmenu.and.cursorarrow", "\u2630"},
        {"hand.draw", "\u2195"},
        {"applepencil", "\u270E"},
        {"hand.point.up.left", "\u261C"},
        {"textformat.size", "Aa"},
        {"xmark.circle", "\u2297"},
        {"questionmark.circle", "?"},
        {"ipad", "\u25AF"},
        {"iphone", "\u25AF"},
        {"command", "\u2318"},
        {"cursorarrow.click.2", "\u25CE"},
    }};
    for (const GlyphRow& row : glyphs) {
        if (row.symbol == symbol) {
            return row.glyph;
        }
    }
    return {};
}

// Each variant needs its own row: "gearshape.fill" is found because it is listed, while
// "display.fill" finds nothing.
std::optional<Kind> toolbarKind(std::string_view symbol) {
    for (const SymbolRow& row : symbols) {
        if (row.symbol == symbol) {
            return row.kind;
        }
    }
    return std::nullopt;
}

} // namespace tovi::ToviPixelIcon
