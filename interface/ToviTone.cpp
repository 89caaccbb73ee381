/*
 * Answers colour and name lookups from one constant table; a tone's enum value is its index there,
 * while paper's colour comes from ToviStyle instead.
 */
#include "ToviTone.h"

namespace tovi::ToviTones {

namespace {

struct ToneRow {
    ToviTone tone;
    std::string_view name;
    QRgb light;
    QRgb dark;
};

// The rows must keep the enum's order, because row() indexes by value: ToviTone::rose is 2 and
// reads the third row. Paper's zeros are never read, since color() returns before looking them up.
constexpr std::array<ToneRow, 6> rows{{
    {ToviTone::paper, "paper", 0, 0},
    {ToviTone::mint, "mint", 0xB8F0DC, 0x235747},
    {ToviTone::rose, "rose", 0xFFC6D6, 0x603B4A},
    {ToviTone::butter, "butter", 0xFFE9A3, 0x574925},
    {ToviTone::sky, "sky", 0xB6E6FF, 0x264F63},
    {ToviTone::lavender, "lavender", 0xD8CCFF, 0x493E67},
}};

const ToneRow& row(ToviTone tone) { return rows[static_cast<std::size_t>(tone)]; }

} // namespace

QColor color(ToviTone tone, ColorScheme scheme) {
    if (tone == ToviTone::paper) {
        return ToviStyle::card(scheme);
    }
    const ToneRow& r = row(tone);
    return QColor::fromRgb(scheme == ColorScheme::dark ? r.dark : r.light);
}

std::string_view name(ToviTone tone) { return row(tone).name; }

std::optional<ToviTone> named(std::string_view name) {
    for (const ToneRow& r : rows) {
        if (r.name == name) {
            return r.tone;
        }
    }
    return std::nullopt;
}

} // namespace tovi::ToviTones
