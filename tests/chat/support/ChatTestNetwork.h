#pragma once

#include "account/AuthService.h"
#include "server/DevServer.h"
#include "support/ChatTestDevice.h"
#include "support/ChatTestPeer.h"

#include <memory>

// The development server in-process over TLS with the test CA, and the accounts and devices of a
// test: each device either a chat service (ChatTestDevice) or a bare peer (ChatTestPeer). Install
// a fake clock before building it, so that no time limit runs out while a test thinks.
class ChatTestNetwork
{
public:
    ChatTestNetwork();
    ~ChatTestNetwork();
    ChatTestNetwork(const ChatTestNetwork &) = delete;
    ChatTestNetwork &operator=(const ChatTestNetwork &) = delete;

    devserver::DevServer &server() { return *_server; }
    const AuthService &auth() const { return _auth; }

    AuthenticatedClientSession createAccount(const QString &label);
    // A further device of the approver's account, linked with a code the approver's login approves.
    AuthenticatedClientSession linkDevice(const AccountSession &approver, const QString &label);

    // Two accounts, A and B, of two devices each, all signed in.
    struct TwoAccounts
    {
        AuthenticatedClientSession a1;
        AuthenticatedClientSession a2;
        AuthenticatedClientSession b1;
        AuthenticatedClientSession b2;
    };
    TwoAccounts twoAccounts();

    // With fake engines unless given a factory of real ones.
    std::unique_ptr<ChatTestDevice> chatDevice(AuthenticatedClientSession signedIn,
                                               std::shared_ptr<const ChatEngineFactory> engines = nullptr);
    std::unique_ptr<ChatTestDevice> chatDevice(AuthenticatedClientSession signedIn, ChatTestDevice::Options options);
    // The device of this login, signed in again on a new connection, as the program does when it
    // starts with a saved login.
    AuthenticatedClientSession signInAgain(const AccountSession &saved);
    std::unique_ptr<ChatTestPeer> peer(AuthenticatedClientSession signedIn);
    // A chat device that has initialised and finished its first background sync (its keys are
    // published then); with fake engines unless given a factory of real ones.
    std::unique_ptr<ChatTestDevice> startedChatDevice(AuthenticatedClientSession signedIn,
                                                      std::shared_ptr<const ChatEngineFactory> engines = nullptr);

    // The server's open connection of one device, or none.
    devserver::ServerConnection *connectionOf(const QString &uin, const QString &deviceId) const;
    // Frames of a type that the device's open connection received.
    int framesFrom(const ChatTestDevice &device, quint8 type) const;

    // The server stops or resumes accepting this program's protocol, so that connecting fails.
    void refuseConnections(bool refuse);
    // The device's account loses the server: connections are refused and the open ones dropped,
    // until refuseConnections(false).
    void cutOff(const ChatTestDevice &device);

private:
    std::unique_ptr<devserver::DevServer> _server;
    AuthService _auth;
};
