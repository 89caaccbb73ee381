#include "input/LinuxKeyCodes.h"

#include <array>
#include <utility>

namespace tovi::LinuxKeyCodes {
namespace {

// (evdev code, HID usage) for every key a full-size keyboard, a Japanese or Korean keyboard and the
// media keys the Mac understands can send.
constexpr std::pair<std::uint16_t, std::uint16_t> pairs[] = {
    {1, 41},    // Escape
    {2, 30},    {3, 31},   {4, 32},   {5, 33},   {6, 34},   {7, 35},   {8, 36},   {9, 37}, {10, 38}, // 1 to 9
    {11, 39},   // 0
    {12, 45},   // minus
    {13, 46},   // equal
    {14, 42},   // backspace
    {15, 43},   // tab
    {16, 20},   {17, 26},  {18, 8},   {19, 21},  {20, 23},  {21, 28},  {22, 24},  {23, 12}, {24, 18},
    {25, 19}, // Q W E R T Y U I O P
    {26, 47},   // [
    {27, 48},   // ]
    {28, 40},   // return
    {29, 224},  // left control
    {30, 4},    {31, 22},  {32, 7},   {33, 9},   {34, 10},  {35, 11},  {36, 13},  {37, 14}, {38, 15}, // A S D F G H J K L
    {39, 51},   // ;
    {40, 52},   // '
    {41, 53},   // `
    {42, 225},  // left shift
    {43, 49},   // backslash
    {44, 29},   {45, 27},  {46, 6},   {47, 25},  {48, 5},   {49, 17},  {50, 16}, // Z X C V B N M
    {51, 54},   // ,
    {52, 55},   // .
    {53, 56},   // /
    {54, 229},  // right shift
    {55, 85},   // keypad *
    {56, 226},  // left alt (option)
    {57, 44},   // space
    {58, 57},   // caps lock
    {59, 58},   {60, 59},  {61, 60},  {62, 61},  {63, 62},  {64, 63},  {65, 64},  {66, 65}, {67, 66},
    {68, 67}, // F1 to F10
    {69, 83},   // num lock (keypad clear)
    {70, 71},   // scroll lock
    {71, 95},   {72, 96},  {73, 97},  // keypad 7 8 9
    {74, 86},   // keypad -
    {75, 92},   {76, 93},  {77, 94},  // keypad 4 5 6
    {78, 87},   // keypad +
    {79, 89},   {80, 90},  {81, 91},  // keypad 1 2 3
    {82, 98},   // keypad 0
    {83, 99},   // keypad .
    {85, 148},  // zenkaku/hankaku (LANG5)
    {86, 100},  // the extra key beside left shift (non-US backslash)
    {87, 68},   {88, 69},  // F11 F12
    {89, 135},  // ro (International1)
    {90, 146},  // katakana (LANG3)
    {91, 147},  // hiragana (LANG4)
    {92, 138},  // henkan (International4)
    {93, 136},  // katakana/hiragana (International2)
    {94, 139},  // muhenkan (International5)
    {95, 140},  // keypad Japanese comma (International6)
    {96, 88},   // keypad enter
    {97, 228},  // right control
    {98, 84},   // keypad /
    {99, 70},   // print screen
    {100, 230}, // right alt (option)
    {102, 74},  // home
    {103, 82},  // up
    {104, 75},  // page up
    {105, 80},  // left
    {106, 79},  // right
    {107, 77},  // end
    {108, 81},  // down
    {109, 78},  // page down
    {110, 73},  // insert (help)
    {111, 76},  // delete forward
    {113, 127}, // mute
    {114, 129}, // volume down
    {115, 128}, // volume up
    {116, 102}, // power
    {117, 103}, // keypad =
    {119, 72},  // pause
    {121, 133}, // keypad comma
    {122, 144}, // hangeul (LANG1)
    {123, 145}, // hanja (LANG2)
    {124, 137}, // yen (International3)
    {125, 227}, // left meta (command)
    {126, 231}, // right meta (command)
    {127, 101}, // compose (application)
    {138, 117}, // help
    {183, 104}, {184, 105}, {185, 106}, {186, 107}, {187, 108}, {188, 109},
    {189, 110}, {190, 111}, {191, 112}, {192, 113}, {193, 114}, {194, 115}, // F13 to F24
};

constexpr std::uint32_t tableSize = 256;

constexpr std::array<std::uint16_t, tableSize> table = [] {
    std::array<std::uint16_t, tableSize> usages{};
    for (const auto& [code, usage] : pairs) usages[code] = usage;
    return usages;
}();

} // namespace

std::optional<std::uint16_t> hidUsage(std::uint32_t evdevCode) {
    if (evdevCode >= tableSize || table[evdevCode] == 0) return std::nullopt;
    return table[evdevCode];
}

std::optional<std::uint16_t> hidUsageForNativeScanCode(std::uint32_t nativeScanCode) {
    if (nativeScanCode < xkbOffset) return std::nullopt;
    return hidUsage(nativeScanCode - xkbOffset);
}

} // namespace tovi::LinuxKeyCodes
