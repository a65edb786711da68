#pragma once

#include "protocol/PrekeyMessages.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace devserver {

// What each device published for end-to-end sessions: its identity keys and signed prekey, and a
// stock of one-time prekeys that fetches hand out, each once, lowest id first.
class ServerPrekeys
{
public:
    // Below this stock the device is told to publish more.
    static constexpr int lowStockThreshold = 20;

    // The identity part of the bundle replaces what the device had; one-time prekeys join the
    // stock, replacing any of the same id. New identity keys make the old one-time prekeys useless,
    // so they are dropped. Yields the stock afterwards.
    int publish(const FetchedPrekeyBundle &identity, const QList<E2eOneTimePrekey> &oneTimePrekeys);
    bool hasBundle(const QString &deviceId) const { return _devices.contains(deviceId); }
    // The device's bundle with one of its one-time prekeys, which is used up; nothing when the
    // device published nothing.
    std::optional<FetchedPrekeyBundle> take(const QString &deviceId);
    int stock(const QString &deviceId) const;
    void forget(const QString &deviceId) { _devices.remove(deviceId); }

private:
    struct Published
    {
        FetchedPrekeyBundle identity; // without a one-time prekey
        std::map<quint32, QByteArray> oneTimePrekeys;
    };
    QHash<QString, Published> _devices;
};

} // namespace devserver
