/*
 * Runs real clients against a DevServer in the same process and checks account, device and prekey
 * requests from both ends: the answers a client gets and the state in the server's store. Helpers
 * sign in or connect and keep the client in a shared list, so that cleanup can close the
 * connections before the server goes away. Requests are coroutines that TestAsync::run waits for,
 * and expected refusals are turned into values whose code and message are compared. Tests that
 * pick server connections by index depend on the order in which the helpers were called.
 */
#include "account/AuthService.h"
#include "crypto/SecureRandom.h"
#include "e2e/E2eIdentityGenerator.h"
#include "e2e/E2eSessionAgreement.h"
#include "platform/AsyncTask.h"
#include "protocol/AuthRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/FrameType.h"
#include "protocol/PrekeyRequests.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/DevServer.h"
#include "server/PushEncoder.h"
#include "server/ServerErrorCode.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

#include <vector>

using namespace devserver;

namespace {

// Turns the outcome of a request into a value to compare. Success and foreign exceptions also come
// back as a TalvoProtocolException, built from a message alone, and that text tells them apart
// from a real refusal.
template<typename T>
TalvoProtocolException protocolFailure(QCoro::Task<T> task)
{
    try {
        TestAsync::run(std::move(task));
    } catch (const TalvoProtocolException &e) {
        return e;
    } catch (...) {
        return TalvoProtocolException(QStringLiteral("not a protocol error: ") + describeException(std::current_exception()));
    }
    return TalvoProtocolException(QStringLiteral("no failure"));
}

// Drops the result, so that requests with different result types fit the single std::function
// signature in refusesRequestsBeforeSignIn.
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> request)
{
    co_await std::move(request);
}

// What a listener of a push feed received.
template<typename T>
struct Received
{
    // The callback captures this, so the object must stay where it was built: a copy or a moved
    // object would not get the events, which would still go to the old address.
    explicit Received(const EventStream<T> &stream) : subscription(stream.subscribe([this](const T &e) { events.push_back(e); })) {}
    // Declared before the subscription, so the vector exists before the first event can arrive and
    // is destroyed after the subscription.
    std::vector<T> events;
    Subscription subscription;
};

// Takes the first count prekeys and copies only id and public key, the part that is uploaded. The
// index is not checked, so count must not exceed the size of the list.
QList<E2eOneTimePrekey> published(const QList<LocalOneTimePrekey> &prekeys, int count)
{
    QList<E2eOneTimePrekey> out;
    for (int i = 0; i < count; ++i) {
        out.append({prekeys[i].prekeyId, prekeys[i].publicKey});
    }
    return out;
}

} // namespace

// The accounts, devices and prekeys of the development server, and what it offers the other
// request families: who is signed in on a connection and which connections an account has.
class TestServerAccounts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> _server;
    std::optional<AuthService> _auth;
    // Shares ownership of the clients, so a connection stays open until cleanup even when the test
    // drops its own session object.
    std::vector<std::shared_ptr<TalvoProtocolClient>> _clients;

    // Adds one connection to the server and leaves it open, already signed in as the new account.
    AuthenticatedClientSession _newAccount(const QString &label)
    {
        auto signedIn = TestAsync::run(_auth->createAccountAuthenticated(label, std::nullopt, _server->endpoint()));
        _clients.push_back(signedIn.initialClient);
        return signedIn;
    }

    // Opens a further connection with a session that already exists. The device id stays the same,
    // so the account gains a connection but no device.
    AuthenticatedClientSession _signIn(const AccountSession &session)
    {
        auto signedIn = TestAsync::run(_auth->connectAuthenticated(session));
        _clients.push_back(signedIn.initialClient);
        return signedIn;
    }

    // Connects without signing in, so the server has no identity for this connection. Tests use it
    // for early requests and for resuming by hand.
    std::shared_ptr<TalvoProtocolClient> _anonymous()
    {
        auto client = TestAsync::run(TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration()));
        _clients.push_back(client);
        return client;
    }

private Q_SLOTS:
    // QtTest calls this before each data row as well as each test, so every row starts with a new
    // server and no accounts from the row before.
    void init()
    {
        _server = std::make_unique<DevServer>();
        QVERIFY(_server->listen());
        _auth.emplace(TestTls::clientConfiguration());
    }

    void cleanup()
    {
        // Clients are closed while the server is still running, so that close() still has its
        // peer. The server is released last.
        for (const auto &client : _clients) {
            TestAsync::run(client->close());
        }
        _clients.clear();
        _auth.reset();
        _server.reset();
    }

    // The number is an index into the runs array of the test below, so both lists must keep the
    // same order: 4, for example, is the prekey fetch.
    void refusesRequestsBeforeSignIn_data()
    {
        QTest::addColumn<int>("request");
        QTest::newRow("own devices") << 0;
        QTest::newRow("revoke") << 1;
        QTest::newRow("user devices") << 2;
        QTest::newRow("upload prekeys") << 3;
        QTest::newRow("fetch prekeys") << 4;
        QTest::newRow("approve link") << 5;
        QTest::newRow("invite") << 6;
        QTest::newRow("delete account") << 7;
    }

    void refusesRequestsBeforeSignIn()
    {
        QFETCH(int, request);
        auto client = _anonymous();
        const QString device = QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
        // Each entry sends its request only when called, so a row sends just the one it names. The
        // lambdas refer to client and device by reference and must not outlive this function.
        const std::function<QCoro::Task<>()> runs[] = {
            [&] { return discard(DeviceRequests(*client).listMyDevices()); },
            [&] { return discard(DeviceRequests(*client).revokeDevice(device)); },
            [&] { return discard(DeviceRequests(*client).listUserDevices(1)); },
            [&] {
                // Filler bytes are enough here, as the expected answer is about the missing
                // sign-in and not about the keys.
                return discard(PrekeyRequests(*client).uploadPrekeys(QByteArray(32, 'x'), QByteArray(32, 'e'), {},
                                                                     QByteArray(32, 's'), 1, QByteArray(64, 'g')));
            },
            [&] { return discard(PrekeyRequests(*client).fetchPrekeys(device)); },
            [&] { return AuthRequests(*client).approveLink("123-456"); },
            [&] { return discard(AuthRequests(*client).createInvite()); },
            [&] { return discard(AuthRequests(*client).triggerOblivion()); },
        };
        const auto refused = protocolFailure(runs[request]());
        QCOMPARE(refused.code(), ServerErrorCode::loginInvalid);
        QCOMPARE(refused.message(), QStringLiteral("Not signed in."));
        // A refusal answers the request but does not cost the client its connection.
        QVERIFY(client->isOpen());
    }

    void refusesARequestItCannotRead()
    {
        auto client = _anonymous();
        // The list carries tag 3 but not tag 2, the one the expected message names.
        const QList<TlvField> noMode{{3, TlvValue::string("token")}};
        const auto refused = protocolFailure(client->request(AuthRequests::authenticateFrame, noMode));
        QCOMPARE(refused.code(), ServerErrorCode::protocolViolation);
        QCOMPARE(refused.message(), QStringLiteral("Server response is missing required tag 2."));
        QVERIFY(client->isOpen());
    }

    void knowsWhoIsSignedInOnEachConnection()
    {
        const auto desk = _newAccount("Desk");
        const auto other = _newAccount("Other");
        const auto deskAgain = _signIn(desk.session);
        const qint64 uin = desk.session.uin.toLongLong();
        // Connections are listed in the order they were opened: 0 is Desk, 1 is Other, 2 is Desk
        // signed in again.
        ServerConnection *first = _server->connections()[0];
        ServerConnection *second = _server->connections()[2];
        QCOMPARE(first->identity(), (ServerIdentity{uin, desk.session.deviceId}));
        QCOMPARE(second->identity(), first->identity());
        QVERIFY(_server->connections()[1]->identity()->uin != uin);
        // Two connections share one device, because the second sign-in reused the stored session.
        QCOMPARE(_server->store().accounts().find(uin)->devices.size(), 1);

        QCOMPARE(_server->connectionsOf(uin), (QList<ServerConnection *>{first, second}));
        // The second argument leaves that connection out of the result.
        QCOMPARE(_server->connectionsOf(uin, second), (QList<ServerConnection *>{first}));

        // A push for the account reaches its other connection only.
        Received<PrekeyLowEvent> atFirst(desk.initialClient->onPrekeyLow());
        Received<PrekeyLowEvent> atSecond(deskAgain.initialClient->onPrekeyLow());
        Received<PrekeyLowEvent> atOther(other.initialClient->onPrekeyLow());
        const QByteArray push = PushEncoder::prekeyLow(PrekeyLowEvent{desk.session.deviceId}, 1, 20);
        // The account is named twice on purpose of the check: its first connection must still get
        // one event, not two. The last argument excludes the second connection.
        _server->store().connections().pushToAccounts({uin, uin, other.session.uin.toLongLong()}, FrameType::prekeyLow, push, second);
        QTRY_COMPARE(int(atFirst.events.size()), 1);
        QTRY_COMPARE(int(atOther.events.size()), 1);
        // Shows that nothing was sent, without a fixed delay. The ping follows the push on the
        // same connection, so once its pong is back, a push sent there earlier would have reached
        // the client too.
        const QByteArray marker = second->sendMarkerPing();
        QTRY_VERIFY(second->hasPong(marker));
        QCOMPARE(int(atSecond.events.size()), 0);
        // Counted again, since a duplicate could arrive after the wait above had already been
        // satisfied by the first event.
        QCOMPARE(int(atFirst.events.size()), 1);
    }

    void handsOutPublishedPrekeysOnce()
    {
        const auto alice = _newAccount("Alice");
        const auto bob = _newAccount("Bob");
        const qint64 aliceUin = alice.session.uin.toLongLong();

        // Nothing published yet: Alice has no device to encrypt for.
        QCOMPARE(TestAsync::run(DeviceRequests(*bob.initialClient).listUserDevices(aliceUin)), QList<UserDeviceInfo>());
        // Three cases stay distinct: a known account without keys has an empty device list, a
        // device without a bundle is notFound, and an account that does not exist is userNotFound.
        QCOMPARE(protocolFailure(PrekeyRequests(*bob.initialClient).fetchPrekeys(alice.session.deviceId)).code(), ServerErrorCode::notFound);
        QCOMPARE(protocolFailure(DeviceRequests(*bob.initialClient).listUserDevices(999)).code(), ServerErrorCode::userNotFound);

        const auto generated = E2eIdentityGenerator::generateIdentity(alice.session.deviceId, SecureRandom::instance(), QDateTime::currentDateTime());
        const LocalE2eIdentity &id = generated.identity;
        // Only two one-time prekeys are published, so that the three fetches below run out of
        // them.
        TestAsync::run(PrekeyRequests(*alice.initialClient)
                           .uploadPrekeys(id.identityAgreementPublicKey, id.identityPublicKey, published(generated.oneTimePrekeys, 2),
                                          id.signedPrekeyPublic, id.signedPrekeyId, id.signedPrekeySignature));
        QCOMPARE(_server->store().prekeys().stock(alice.session.deviceId), 2);
        QCOMPARE(TestAsync::run(DeviceRequests(*bob.initialClient).listUserDevices(aliceUin)),
                 (QList<UserDeviceInfo>{{alice.session.deviceId}}));

        // Each fetch uses one one-time prekey up, lowest id first; Alice is told her stock runs low.
        Received<PrekeyLowEvent> low(alice.initialClient->onPrekeyLow());
        std::vector<FetchedPrekeyBundle> bundles;
        // With a stock of two, the first fetch gets id 1, the second id 2, and the third still
        // gets a bundle, but with no one-time prekey in it.
        for (int i = 0; i < 3; ++i) {
            bundles.push_back(TestAsync::run(PrekeyRequests(*bob.initialClient).fetchPrekeys(alice.session.deviceId)));
        }
        for (const auto &bundle : bundles) {
            QCOMPARE(bundle.deviceId, alice.session.deviceId);
            QCOMPARE(bundle.identityPublicKey, id.identityPublicKey);
            QCOMPARE(bundle.identityAgreementPublicKey, id.identityAgreementPublicKey);
            // Holds for the third bundle as well, so a missing one-time prekey does not make a
            // bundle invalid.
            QVERIFY(E2eSessionAgreement::verifyBundle(bundle));
        }
        QCOMPARE(bundles[0].oneTimePrekeyId, 1u);
        QCOMPARE(bundles[0].oneTimePrekeyPublic, generated.oneTimePrekeys[0].publicKey);
        QCOMPARE(bundles[1].oneTimePrekeyId, 2u);
        QCOMPARE(bundles[2].oneTimePrekeyId, std::nullopt);
        QCOMPARE(bundles[2].oneTimePrekeyPublic, std::nullopt);
        // One event per fetch, including the last one, which finds the stock already at 0.
        QTRY_COMPARE(int(low.events.size()), 3);
        QCOMPARE(low.events.front().deviceId, alice.session.deviceId);
    }

    void refusesMalformedKeys()
    {
        const auto alice = _newAccount("Alice");
        // One byte short of the 32 used for the other public keys. A single bad prekey refuses the
        // whole upload, so no bundle is stored.
        const QList<E2eOneTimePrekey> shortPrekey{{1, QByteArray(31, 'k')}};
        const auto refused = protocolFailure(PrekeyRequests(*alice.initialClient)
                                                 .uploadPrekeys(QByteArray(32, 'x'), QByteArray(32, 'e'), shortPrekey,
                                                                QByteArray(32, 's'), 1, QByteArray(64, 'g')));
        QCOMPARE(refused.code(), ServerErrorCode::protocolViolation);
        QVERIFY(!_server->store().prekeys().hasBundle(alice.session.deviceId));
    }

    void anAccessTokenLivesAsLongAsTheServerSays()
    {
        // Set before the account is created, because the token under test is handed out at that
        // moment. With a lifetime of zero it has expired by the time it is used.
        _server->store().accounts().setAccessTokenLifetime(std::chrono::milliseconds(0));
        const auto desk = _newAccount("Desk");
        auto client = _anonymous();
        const auto expired = protocolFailure(AuthRequests(*client).resume(desk.session.accessToken, desk.session.deviceId));
        QCOMPARE(expired.code(), ServerErrorCode::accessExpired);
        // Another device's id with the token is somebody else's token.
        const auto foreign = protocolFailure(AuthRequests(*client).resume(desk.session.accessToken, "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
        // The token is just as expired here, yet the answer is loginInvalid: a device id that does
        // not match counts before the expiry.
        QCOMPARE(foreign.code(), ServerErrorCode::loginInvalid);
        // The anonymous client connected last, so this is its connection. Neither failed resume
        // may leave an identity on it.
        QCOMPARE(_server->lastConnection()->identity(), std::nullopt);
    }
};

TALVO_TEST_GUILESS_MAIN(TestServerAccounts)
#include "tst_serveraccounts.moc"
