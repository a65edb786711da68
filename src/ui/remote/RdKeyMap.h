#pragma once

#include <QtGlobal>

#include <optional>

// The viewer's keys as the host understands them: physical keys as keyboard-page USB HID usages
// (low 16 bits), sent as Windows virtual-key codes, so the host's injection is independent of the
// viewer's keyboard layout.
namespace RdKeyMap {

// Modifier bits of an input message.
enum Modifier : int { ctrl = 1, shift = 2, alt = 4, meta = 8 };

// The virtual-key code of a usage, or none for a key that is not sent (the keypad, F13 and higher,
// the menu key, the non-US backslash, the meta keys).
std::optional<int> hidToVk(quint32 usage);

// The usage of an XKB keycode (evdev code + 8, what xcb and Wayland give as the native scan code);
// 0 for an unknown key.
quint32 usageFromXkbKeycode(quint32 keycode);

// The usage of a Qt key for events that carry no scan code (synthetic events, platforms without
// one): letters, digits, F-keys, punctuation of the US layout and the named keys; keypad keys when
// `keypad` is set. 0 for an unknown key.
quint32 usageFromQtKey(int key, bool keypad);

// The modifier bit a usage stands for, or 0 when it is not a modifier key.
int modifierOf(quint32 usage);

// Keys the viewer's own system keeps for itself, never sent: the meta keys, any key with meta
// held, Alt+Tab, Alt+Space, Alt+F4, Ctrl+Shift+Escape and Ctrl+Alt+Delete. `modifiers` are the
// bits held with the key.
bool isBlockedSystemShortcut(quint32 usage, int modifiers);

inline constexpr quint32 usageF11 = 0x44;

} // namespace RdKeyMap
