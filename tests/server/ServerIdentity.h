#pragma once

#include <QString>

namespace devserver {

// Who is signed in on a connection: the account and the device.
struct ServerIdentity
{
    qint64 uin = 0;
    QString deviceId; // lower-case UUID text

    friend bool operator==(const ServerIdentity &, const ServerIdentity &) = default;
};

} // namespace devserver
