#pragma once

#include <QByteArray>
#include <QDateTime>

// What the wire tests share: times from the milliseconds a frame carries, and bytes written as hex
// with spaces between the groups for reading.
namespace WireFixtures {

inline QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace WireFixtures
