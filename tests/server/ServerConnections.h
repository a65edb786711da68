#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

class ServerConnection;

// The open connections of the development server, and who is signed in on each: the way to reach
// the other devices of an account with a push, or a device with a goodbye.
class ServerConnections
{
public:
    void add(ServerConnection *connection);
    void remove(ServerConnection *connection);

    // Oldest first.
    const QList<ServerConnection *> &all() const { return _connections; }
    // Open connections signed in to the account, except `except` (usually the one that made the
    // request, which gets a reply instead).
    QList<ServerConnection *> ofAccount(qint64 uin, const ServerConnection *except = nullptr) const;
    // Open connections signed in as the device.
    QList<ServerConnection *> ofDevice(const QString &deviceId, const ServerConnection *except = nullptr) const;

    // Sends the push to every other connected device of the account.
    void pushToAccount(qint64 uin, quint8 type, const QByteArray &payload, const ServerConnection *except = nullptr) const;
    // The same for several accounts; an account named twice gets the push once.
    void pushToAccounts(const QList<qint64> &uins, quint8 type, const QByteArray &payload, const ServerConnection *except = nullptr) const;
    // Sends the push to every connection of the device.
    void pushToDevice(const QString &deviceId, quint8 type, const QByteArray &payload, const ServerConnection *except = nullptr) const;
    // Says goodbye to every connection of the device and closes them.
    void goodbyeDevice(const QString &deviceId, int reason, const QString &text, const ServerConnection *except = nullptr) const;

private:
    QList<ServerConnection *> _connections;
};

} // namespace devserver
