/*
 * Translates keys through lookup tables that meet at one common form, the USB HID usage. A native
 * keycode, or a Qt key where there is none, is turned into a usage first; the usage then gives the
 * virtual-key code, the modifier bit and the decision whether a shortcut is held back. The tables
 * are built on first use and not changed afterwards. An unknown key comes out as usage 0, which
 * has no virtual-key code and so ends as an empty result.
 */
#include "ui/remote/RdKeyMap.h"

#include <QHash>
#include <Qt>

namespace RdKeyMap {

namespace {

constexpr quint32 usageA = 0x04;
constexpr quint32 usage1 = 0x1E;
constexpr quint32 usage0 = 0x27;
constexpr quint32 usageEscape = 0x29;
constexpr quint32 usageTab = 0x2B;
constexpr quint32 usageSpace = 0x2C;
constexpr quint32 usageF1 = 0x3A;
constexpr quint32 usageF4 = 0x3D;
constexpr quint32 usageDelete = 0x4C;
constexpr quint32 usageLeftCtrl = 0xE0;
constexpr quint32 usageLeftShift = 0xE1;
constexpr quint32 usageLeftAlt = 0xE2;
constexpr quint32 usageLeftMeta = 0xE3;
constexpr quint32 usageRightCtrl = 0xE4;
constexpr quint32 usageRightShift = 0xE5;
constexpr quint32 usageRightAlt = 0xE6;
constexpr quint32 usageRightMeta = 0xE7;

// Letters, the digits 1 to 9 and F1 to F12 run in the same order in both numberings, so a fixed
// offset converts them: usage 0x04 is 4 + 61 = 65 (A), 0x1E is 30 + 19 = 49 (1) and 0x3A is 58 +
// 54 = 112 (F1).
const QHash<quint32, int> &kHidToVkMap()
{
    static const QHash<quint32, int> map = [] {
        QHash<quint32, int> m;
        for (quint32 usage = usageA; usage <= 0x1D; ++usage) {
            m.insert(usage, int(usage) + 61);
        }
        for (quint32 usage = usage1; usage <= 0x26; ++usage) {
            m.insert(usage, int(usage) + 19);
        }
        // Zero needs its own entry: its usage follows that of 9, but its virtual-key code 48 comes
        // before that of 1.
        m.insert(usage0, 48);
        for (quint32 usage = usageF1; usage <= 0x45; ++usage) {
            m.insert(usage, int(usage) + 54);
        }
        // Left and right modifiers keep separate codes, such as 162 and 163 for Ctrl. A usage
        // absent from this table and the loops above makes hidToVk() return no value, so adding an
        // entry here makes a key sendable.
        const std::pair<quint32, int> named[] = {
            {0x28, 13},  {0x29, 27},  {0x2A, 8},   {0x2B, 9},   {0x2C, 32},  {0x2D, 189}, {0x2E, 187},
            {0x2F, 219}, {0x30, 221}, {0x31, 220}, {0x33, 186}, {0x34, 222}, {0x35, 192}, {0x36, 188},
            {0x37, 190}, {0x38, 191}, {0x39, 20},  {0x46, 44},  {0x47, 145}, {0x48, 19},  {0x49, 45},
            {0x4A, 36},  {0x4B, 33},  {0x4C, 46},  {0x4D, 35},  {0x4E, 34},  {0x4F, 39},  {0x50, 37},
            {0x51, 40},  {0x52, 38},  {0x53, 144}, {0xE0, 162}, {0xE1, 160}, {0xE2, 164}, {0xE4, 163},
            {0xE5, 161}, {0xE6, 165},
        };
        for (const auto &[usage, vk] : named) {
            m.insert(usage, vk);
        }
        return m;
    }();
    return map;
}

// evdev key codes (linux/input-event-codes.h) to usages.
const QHash<quint32, quint32> &evdevToHid()
{
    static const QHash<quint32, quint32> map = [] {
        QHash<quint32, quint32> m;
        // Indexed by letter from A to Z, while the codes follow the rows of the keyboard, which is
        // why they look unordered. The second entry, 48, becomes usage 0x05 (B). Sorting the list
        // would mix up the letters.
        const quint32 letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        for (quint32 i = 0; i < 26; ++i) {
            m.insert(letters[i], usageA + i);
        }
        // Code 2 is the 1 key and code 11 the 0 key, so zero comes last on both sides and one loop
        // covers all ten.
        for (quint32 i = 0; i < 10; ++i) {
            m.insert(2 + i, usage1 + i); // 1..9, then 0
        }
        for (quint32 i = 0; i < 10; ++i) {
            m.insert(59 + i, usageF1 + i); // F1..F10
        }
        // F11 and F12 (87 and 88) are listed here because their codes do not follow on from F10 at
        // 68. Some usages in this table, such as the keypad's, have no virtual-key code: they are
        // recognised here and dropped later by hidToVk().
        const std::pair<quint32, quint32> named[] = {
            {1, 0x29},   {12, 0x2D},  {13, 0x2E},  {14, 0x2A},  {15, 0x2B},  {26, 0x2F},  {27, 0x30},
            {28, 0x28},  {29, 0xE0},  {39, 0x33},  {40, 0x34},  {41, 0x35},  {42, 0xE1},  {43, 0x31},
            {51, 0x36},  {52, 0x37},  {53, 0x38},  {54, 0xE5},  {55, 0x55},  {56, 0xE2},  {57, 0x2C},
            {58, 0x39},  {69, 0x53},  {70, 0x47},  {71, 0x5F},  {72, 0x60},  {73, 0x61},  {74, 0x56},
            {75, 0x5C},  {76, 0x5D},  {77, 0x5E},  {78, 0x57},  {79, 0x59},  {80, 0x5A},  {81, 0x5B},
            {82, 0x62},  {83, 0x63},  {86, 0x64},  {87, 0x44},  {88, 0x45},  {96, 0x58},  {97, 0xE4},
            {98, 0x54},  {99, 0x46},  {100, 0xE6}, {102, 0x4A}, {103, 0x52}, {104, 0x4B}, {105, 0x50},
            {106, 0x4F}, {107, 0x4D}, {108, 0x51}, {109, 0x4E}, {110, 0x49}, {111, 0x4C}, {119, 0x48},
            {125, 0xE3}, {126, 0xE7}, {127, 0x65}, {183, 0x68},
        };
        for (const auto &[code, usage] : named) {
            m.insert(code, usage);
        }
        return m;
    }();
    return map;
}

const QHash<int, quint32> &qtKeyToHid()
{
    static const QHash<int, quint32> map = [] {
        QHash<int, quint32> m;
        for (int i = 0; i < 26; ++i) {
            m.insert(Qt::Key_A + i, usageA + quint32(i));
        }
        // Qt numbers its digit keys from 0 to 9, whereas usages run from 1 to 9 and then 0, hence
        // the shift by one and the separate entry for zero.
        for (int i = 1; i <= 9; ++i) {
            m.insert(Qt::Key_0 + i, usage1 + quint32(i - 1));
        }
        m.insert(Qt::Key_0, usage0);
        for (int i = 0; i < 12; ++i) {
            m.insert(Qt::Key_F1 + i, usageF1 + quint32(i));
        }
        // Several Qt keys may share a usage: Qt reports Shift+Tab as Key_Backtab, which is still
        // the physical Tab key. Key_Control, Key_Shift and Key_Alt do not tell the side, so they
        // count as the left key.
        const std::pair<int, quint32> named[] = {
            {Qt::Key_Return, 0x28},      {Qt::Key_Enter, 0x28},       {Qt::Key_Escape, 0x29},
            {Qt::Key_Backspace, 0x2A},   {Qt::Key_Tab, 0x2B},         {Qt::Key_Backtab, 0x2B},
            {Qt::Key_Space, 0x2C},       {Qt::Key_Minus, 0x2D},       {Qt::Key_Equal, 0x2E},
            {Qt::Key_BracketLeft, 0x2F}, {Qt::Key_BracketRight, 0x30}, {Qt::Key_Backslash, 0x31},
            {Qt::Key_Semicolon, 0x33},   {Qt::Key_Apostrophe, 0x34},  {Qt::Key_QuoteLeft, 0x35},
            {Qt::Key_Comma, 0x36},       {Qt::Key_Period, 0x37},      {Qt::Key_Slash, 0x38},
            {Qt::Key_CapsLock, 0x39},    {Qt::Key_Print, 0x46},       {Qt::Key_ScrollLock, 0x47},
            {Qt::Key_Pause, 0x48},       {Qt::Key_Insert, 0x49},      {Qt::Key_Home, 0x4A},
            {Qt::Key_PageUp, 0x4B},      {Qt::Key_Delete, 0x4C},      {Qt::Key_End, 0x4D},
            {Qt::Key_PageDown, 0x4E},    {Qt::Key_Right, 0x4F},       {Qt::Key_Left, 0x50},
            {Qt::Key_Down, 0x51},        {Qt::Key_Up, 0x52},          {Qt::Key_NumLock, 0x53},
            {Qt::Key_Control, usageLeftCtrl}, {Qt::Key_Shift, usageLeftShift}, {Qt::Key_Alt, usageLeftAlt},
            {Qt::Key_AltGr, usageRightAlt},   {Qt::Key_Meta, usageLeftMeta},   {Qt::Key_Super_L, usageLeftMeta},
            {Qt::Key_Super_R, usageRightMeta}, {Qt::Key_Menu, 0x65},
        };
        for (const auto &[key, usage] : named) {
            m.insert(key, usage);
        }
        return m;
    }();
    return map;
}

// Keypad keys by their Qt key; each has a usage of its own, which the key table leaves out.
quint32 keypadUsage(int key)
{
    // Qt uses the same key values for both sets of digits, so this is called only for events
    // marked as keypad. Key_5 gives 0x59 + 4 = 0x5D.
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        return 0x59 + quint32(key - Qt::Key_1);
    }
    switch (key) {
    case Qt::Key_0: return 0x62;
    case Qt::Key_Period: return 0x63;
    case Qt::Key_Slash: return 0x54;
    case Qt::Key_Asterisk: return 0x55;
    case Qt::Key_Minus: return 0x56;
    case Qt::Key_Plus: return 0x57;
    case Qt::Key_Enter: return 0x58;
    default: return 0;
    }
}

} // namespace

std::optional<int> hidToVk(quint32 usage)
{
    // The mask drops the usage page in the upper half, so 0x00070004 is looked up as 0x04 and
    // gives 65.
    const auto found = kHidToVkMap().constFind(usage & 0xFFFF);
    if (found == kHidToVkMap().cend()) {
        return std::nullopt;
    }
    return *found;
}

quint32 usageFromXkbKeycode(quint32 keycode)
{
    // XKB keycodes lie 8 above the evdev codes: 38 becomes 30, the A key. Without the lower bound
    // the unsigned subtraction would wrap around to a huge code.
    return keycode < 8 ? 0 : evdevToHid().value(keycode - 8, 0);
}

quint32 usageFromQtKey(int key, bool keypad)
{
    if (keypad) {
        // Zero means the keypad has no usage of its own for this key. Such a key, for example Home
        // on a keypad, falls through to the general table and gets 0x4A.
        if (const quint32 usage = keypadUsage(key)) {
            return usage;
        }
    }
    return qtKeyToHid().value(key, 0);
}

int modifierOf(quint32 usage)
{
    switch (usage) {
    case usageLeftCtrl:
    case usageRightCtrl: return ctrl;
    case usageLeftShift:
    case usageRightShift: return shift;
    case usageLeftAlt:
    case usageRightAlt: return alt;
    case usageLeftMeta:
    case usageRightMeta: return meta;
    default: return 0;
    }
}

// Each test asks only for the bits it needs, so further modifiers do not lift a block:
// Ctrl+Alt+Tab (bits 1 + 4 = 5) is held back like Alt+Tab, while Ctrl+Tab passes.
bool isBlockedSystemShortcut(quint32 usage, int modifiers)
{
    if (usage == usageLeftMeta || usage == usageRightMeta || (modifiers & meta)) {
        return true;
    }
    if ((modifiers & alt) && (usage == usageTab || usage == usageSpace || usage == usageF4)) {
        return true;
    }
    if ((modifiers & ctrl) && (modifiers & shift) && usage == usageEscape) {
        return true;
    }
    return (modifiers & ctrl) && (modifiers & alt) && usage == usageDelete;
}

} // namespace RdKeyMap
