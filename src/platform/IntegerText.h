#pragma once

#include <QStringView>

#include <optional>

// Reads an integer literal the way settings and environment values are written by hand: blanks
// around it are ignored, an optional sign, then decimal digits or "0x" and hexadecimal digits.
// Anything else, or a value outside the signed 64-bit range, gives nothing.
std::optional<qint64> parseIntegerText(QStringView text);
