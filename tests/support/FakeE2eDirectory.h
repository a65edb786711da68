#pragma once

#include "e2e/E2ePrekeyUpload.h"
#include "protocol/PrekeyMessages.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The server's side of the end-to-end key exchange, in memory: the devices each account lists,
// the key material each device published, and one-time prekeys handed out once each, oldest first.
class FakeE2eDirectory
{
public:
    void listDevice(qint64 uin, const QString &deviceId);
    void unlistDevice(qint64 uin, const QString &deviceId);
    QStringList devices(qint64 uin) const { return _devices.value(uin); }

    void publish(const QString &deviceId, const E2ePrekeyUpload &upload);
    // Takes one one-time prekey while any is left. Throws std::runtime_error for a device that
    // has published nothing.
    FetchedPrekeyBundle bundle(const QString &deviceId);

    // One-time prekeys not handed out yet.
    int stock(const QString &deviceId) const;
    // The prekey ids of every upload of the device, in order.
    QList<QList<quint32>> uploads(const QString &deviceId) const { return _uploads.value(deviceId); }

    // Changes every bundle before it is handed out (a misbehaving server).
    void setBundleRewrite(std::function<void(FetchedPrekeyBundle &)> rewrite) { _rewrite = std::move(rewrite); }

private:
    struct Published
    {
        E2ePrekeyUpload keys;
        QList<E2eOneTimePrekey> stock;
    };

    QMap<qint64, QStringList> _devices;
    QHash<QString, Published> _published;
    QHash<QString, QList<QList<quint32>>> _uploads;
    std::function<void(FetchedPrekeyBundle &)> _rewrite;
};
