/*
 * Finds connections by who is signed in on them and sends pushes or goodbyes to the matches. The
 * list holds plain pointers and does not own them, so a connection must be removed before it is
 * destroyed. Each send works on a fresh list from ofAccount or ofDevice and reaches only
 * connections open at that moment.
 */
#include "server/ServerConnections.h"

#include "server/ServerConnection.h"

#include <QSet>

namespace devserver {

void ServerConnections::add(ServerConnection *connection)
{
    // A connection listed twice would receive each push twice.
    if (!_connections.contains(connection)) {
        _connections.append(connection);
    }
}

void ServerConnections::remove(ServerConnection *connection)
{
    _connections.removeOne(connection);
}

QList<ServerConnection *> ServerConnections::ofAccount(qint64 uin, const ServerConnection *except) const
{
    QList<ServerConnection *> out;
    for (auto *connection : _connections) {
        const auto identity = connection->identity();
        // A closed connection may still be listed, and one without a sign-in matches no account.
        if (connection != except && connection->isOpen() && identity && identity->uin == uin) {
            out.append(connection);
        }
    }
    return out;
}

QList<ServerConnection *> ServerConnections::ofDevice(const QString &deviceId, const ServerConnection *except) const
{
    QList<ServerConnection *> out;
    for (auto *connection : _connections) {
        const auto identity = connection->identity();
        if (connection != except && connection->isOpen() && identity && identity->deviceId == deviceId) {
            out.append(connection);
        }
    }
    return out;
}

void ServerConnections::pushToAccount(qint64 uin, quint8 type, const QByteArray &payload, const ServerConnection *except) const
{
    for (auto *connection : ofAccount(uin, except)) {
        connection->sendFrame(type, payload);
    }
}

void ServerConnections::pushToAccounts(const QList<qint64> &uins, quint8 type, const QByteArray &payload, const ServerConnection *except) const
{
    // For accounts 5, 7 and 5, the push goes to 5 and then 7.
    QSet<qint64> done;
    for (const qint64 uin : uins) {
        if (!done.contains(uin)) {
            done.insert(uin);
            pushToAccount(uin, type, payload, except);
        }
    }
}

void ServerConnections::pushToDevice(const QString &deviceId, quint8 type, const QByteArray &payload, const ServerConnection *except) const
{
    for (auto *connection : ofDevice(deviceId, except)) {
        connection->sendFrame(type, payload);
    }
}

void ServerConnections::goodbyeDevice(const QString &deviceId, int reason, const QString &text, const ServerConnection *except) const
{
    // Loops over a separate list, so removing a connection from _connections meanwhile does not
    // disturb it.
    for (auto *connection : ofDevice(deviceId, except)) {
        // Cleared before the goodbye, so later pushes skip this connection while it is still
        // closing.
        connection->clearIdentity();
        connection->sendGoodbye(reason, text);
    }
}

} // namespace devserver
