#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The run files' time stamps: UTC, ISO 8601, milliseconds, and microseconds only when they are not zero.
namespace AutomationTimestamp {

// "2026-12-15T03:37:05.123Z" or "2026-12-15T03:37:05.123456Z".
QString format(qint64 microsecondsSinceEpoch);
// The system clock's now, with its microseconds.
QString now();
// Milliseconds since the epoch of a time stamp in that form; none for any other text.
std::optional<qint64> parseMs(const QString &text);

} // namespace AutomationTimestamp
