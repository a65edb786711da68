#pragma once

#include "server/ServerDevice.h"

#include <QList>
#include <QString>

namespace devserver {

// One account: its UIN, the secret that restores it, and its devices in the order they joined
// (revoked ones stay, marked, so that their tokens are refused as revoked).
struct ServerAccount
{
    qint64 uin = 0;
    QString recoverySecret;
    QList<ServerDevice> devices;

    const ServerDevice *device(const QString &deviceId) const
    {
        for (const auto &d : devices) {
            if (d.deviceId == deviceId) {
                return &d;
            }
        }
        return nullptr;
    }

    QList<ServerDevice> liveDevices() const
    {
        QList<ServerDevice> live;
        for (const auto &d : devices) {
            if (!d.revoked) {
                live.append(d);
            }
        }
        return live;
    }
};

} // namespace devserver
