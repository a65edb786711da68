/*
 * Translates virtual-key codes to X keysyms from a single ordered table, which is built on first
 * use and only read afterwards. Lookup and listing share that table, so an entry added there
 * appears in both.
 */
#include "remote/VirtualKeyKeysyms.h"

#include <X11/keysym.h>

#include <map>

namespace VirtualKeyKeysyms {

namespace {

const std::map<int, unsigned long> &table()
{
    static const std::map<int, unsigned long> keys = [] {
        std::map<int, unsigned long> map{
            {8, XK_BackSpace},    {9, XK_Tab},           {13, XK_Return},     {19, XK_Pause},
            {20, XK_Caps_Lock},   {27, XK_Escape},       {32, XK_space},      {33, XK_Prior},
            {34, XK_Next},        {35, XK_End},          {36, XK_Home},       {37, XK_Left},
            {38, XK_Up},          {39, XK_Right},        {40, XK_Down},       {44, XK_Print},
            {45, XK_Insert},      {46, XK_Delete},       {144, XK_Num_Lock},  {145, XK_Scroll_Lock},
            {160, XK_Shift_L},    {161, XK_Shift_R},     {162, XK_Control_L}, {163, XK_Control_R},
            {164, XK_Alt_L},      {165, XK_Alt_R},       {186, XK_semicolon}, {187, XK_equal},
            {188, XK_comma},      {189, XK_minus},       {190, XK_period},    {191, XK_slash},
            {192, XK_grave},      {219, XK_bracketleft}, {220, XK_backslash}, {221, XK_bracketright},
            {222, XK_apostrophe},
        };
        // Letters map to the lower-case keysym: 65 gives XK_a, 90 gives XK_z. Upper case comes
        // from Shift, which has its own codes, 160 and 161.
        for (int key = 0; key < 26; ++key) {
            map.emplace(65 + key, XK_a + key);
        }
        for (int digit = 0; digit < 10; ++digit) {
            map.emplace(48 + digit, XK_0 + digit);
        }
        // Function-key keysyms are consecutive, so 112 gives XK_F1 and 123 gives XK_F12.
        for (int function = 0; function < 12; ++function) {
            map.emplace(112 + function, XK_F1 + function);
        }
        return map;
    }();
    return keys;
}

} // namespace

// The generic Shift, Ctrl and Alt codes 16, 17 and 18 have no entry, so only the left and right
// forms resolve.
std::optional<unsigned long> keysymFor(int virtualKey)
{
    const auto found = table().find(virtualKey);
    return found == table().end() ? std::nullopt : std::optional(found->second);
}

QList<int> knownVirtualKeys()
{
    QList<int> keys;
    // std::map iterates by key, which is what makes the list ascending.
    for (const auto &[key, keysym] : table()) {
        keys.append(key);
    }
    return keys;
}

} // namespace VirtualKeyKeysyms
