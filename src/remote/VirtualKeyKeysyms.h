#pragma once

#include <QList>

#include <optional>

// The X keysym of each Windows virtual-key code that viewers send: letters, digits, the main
// block's punctuation, F1 to F12, the editing and arrow keys, the locks and the left and right
// Ctrl, Shift and Alt keys. Others have none.
namespace VirtualKeyKeysyms {

std::optional<unsigned long> keysymFor(int virtualKey);
// Every virtual-key code with a keysym, in ascending order.
QList<int> knownVirtualKeys();

} // namespace VirtualKeyKeysyms
