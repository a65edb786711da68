/*
 * Runs the server and the auth service in the test's own process and turns logins into chat
 * devices or bare peers. Logins are made by blocking calls and then moved into the device that
 * uses them. Devices keep a reference to the auth service here, so the network must outlive them.
 * The last functions look up the server's side of a connection to count frames or to break it.
 */
#include "support/ChatTestNetwork.h"

#include "support/TestAsync.h"
#include "support/TestTls.h"

#include <stdexcept>

ChatTestNetwork::ChatTestNetwork()
    : _server(std::make_unique<devserver::DevServer>()), _auth(TestTls::clientConfiguration())
{
    if (!_server->listen()) {
        throw std::runtime_error("the development server cannot listen");
    }
}

ChatTestNetwork::~ChatTestNetwork() = default;

AuthenticatedClientSession ChatTestNetwork::createAccount(const QString &label)
{
    return TestAsync::run(_auth.createAccountAuthenticated(label, std::nullopt, _server->endpoint()));
}

AuthenticatedClientSession ChatTestNetwork::linkDevice(const AccountSession &approver, const QString &label)
{
    // The code comes from the request, so the approver can act only after it, and the last step
    // completes that same link.
    const PendingDeviceLink link = TestAsync::run(_auth.requestDeviceLink(label, _server->endpoint()));
    TestAsync::run(_auth.approveLinkCode(approver, link.linkCode));
    return TestAsync::run(_auth.completeDeviceLinkAuthenticated(link));
}

ChatTestNetwork::TwoAccounts ChatTestNetwork::twoAccounts()
{
    TwoAccounts accounts;
    accounts.a1 = createAccount(QStringLiteral("A1"));
    // Needs a1 first, because its session approves the link; b2 depends on b1 likewise.
    accounts.a2 = linkDevice(accounts.a1.session, QStringLiteral("A2"));
    accounts.b1 = createAccount(QStringLiteral("B1"));
    accounts.b2 = linkDevice(accounts.b1.session, QStringLiteral("B2"));
    return accounts;
}

std::unique_ptr<ChatTestDevice> ChatTestNetwork::chatDevice(AuthenticatedClientSession signedIn,
                                                            std::shared_ptr<const ChatEngineFactory> engines)
{
    return std::make_unique<ChatTestDevice>(std::move(signedIn), _auth, std::move(engines));
}

std::unique_ptr<ChatTestDevice> ChatTestNetwork::chatDevice(AuthenticatedClientSession signedIn,
                                                            ChatTestDevice::Options options)
{
    return std::make_unique<ChatTestDevice>(std::move(signedIn), _auth, std::move(options));
}

AuthenticatedClientSession ChatTestNetwork::signInAgain(const AccountSession &saved)
{
    return TestAsync::run(_auth.connectAuthenticated(saved));
}

std::unique_ptr<ChatTestPeer> ChatTestNetwork::peer(AuthenticatedClientSession signedIn)
{
    return std::make_unique<ChatTestPeer>(std::move(signedIn));
}

std::unique_ptr<ChatTestDevice> ChatTestNetwork::startedChatDevice(AuthenticatedClientSession signedIn,
                                                                   std::shared_ptr<const ChatEngineFactory> engines)
{
    auto device = chatDevice(std::move(signedIn), std::move(engines));
    device->initialize();
    // A time-out throws, so a test never gets a device whose sync is still running.
    if (!device->waitForSync()) {
        throw std::runtime_error("the chat device's first sync did not end");
    }
    return device;
}

devserver::ServerConnection *ChatTestNetwork::connectionOf(const QString &uin, const QString &deviceId) const
{
    for (devserver::ServerConnection *connection : _server->connectionsOf(uin.toLongLong())) {
        // A connection may have no identity yet, hence the first check. Only the wanted id is
        // lowercased, so "AB12" finds a connection known as "ab12", but one stored in capitals
        // would not match.
        if (connection->identity() && connection->identity()->deviceId == deviceId.toLower()) {
            return connection;
        }
    }
    return nullptr;
}

int ChatTestNetwork::framesFrom(const ChatTestDevice &device, quint8 type) const
{
    const devserver::ServerConnection *connection = connectionOf(device.uin(), device.deviceId());
    // The count belongs to the connection, so it starts over after a reconnect and is 0 while the
    // device is offline. Compare two counts only within one connection.
    return connection ? connection->frameCount(type) : 0;
}

void ChatTestNetwork::refuseConnections(bool refuse)
{
    // With only "other/0" accepted, a client offering the program's protocol shares none with the
    // server. Connections already open are left to cutOff().
    _server->setAcceptedProtocols(refuse ? QList<QByteArray>{QByteArrayLiteral("other/0")}
                                         : QList<QByteArray>{TalvoProtocolClient::applicationProtocol});
}

void ChatTestNetwork::cutOff(const ChatTestDevice &device)
{
    // Refusing comes first, or a device could reconnect as soon as it is dropped. It holds for the
    // whole server, so other accounts cannot connect anew either, though only this account's
    // connections, those of its other devices included, are dropped.
    refuseConnections(true);
    for (auto *connection : _server->connectionsOf(device.uin().toLongLong())) {
        connection->drop();
    }
}
