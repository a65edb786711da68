#pragma once

#include <QString>

// Who sent a request: the signed-in account and the device it came from.
struct Caller
{
    qint64 uin = 0;
    QString deviceId; // lower-case 8-4-4-4-12 text

    friend bool operator==(const Caller &, const Caller &) = default;
};
