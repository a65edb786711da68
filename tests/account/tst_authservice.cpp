/*
 * Drives account creation, sign-in, device linking, recovery and deletion against a development
 * server that listens within the test. Results are checked from both sides: the session the
 * service hands back, and the server's own records, connections and frame counts. Calls run to
 * their end through TestAsync, but the server may notice a closed connection later, so tests wait
 * for it before they compare goodbye counts. Time comes from a fake clock, and expiry and lockouts
 * are reached by advancing it.
 */
#include "account/AuthService.h"
#include "account/RecoveryKitService.h"
#include "account/SessionStore.h"
#include "platform/AsyncTask.h"
#include "platform/FileSystemException.h"
#include "protocol/AuthRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/FrameType.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvValue.h"
#include "server/DevServer.h"
#include "server/ServerErrorCode.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QRegularExpression>
#include <QTest>

#include <vector>

using namespace devserver;

using namespace std::chrono_literals;

namespace {

// The failure of a task, which must be a protocol error.
template<typename T>
TalvoProtocolException protocolFailure(QCoro::Task<T> task)
{
    // Does not fail the test itself. Success or a foreign exception comes back as a protocol
    // exception with a telling message, and the caller's comparison of code or message has to
    // catch it.
    try {
        TestAsync::run(std::move(task));
    } catch (const TalvoProtocolException &e) {
        return e;
    } catch (...) {
        return TalvoProtocolException(QStringLiteral("not a protocol error: ")
                                      + describeException(std::current_exception()));
    }
    return TalvoProtocolException(QStringLiteral("no failure"));
}

bool isDatabaseKey(const QString &key)
{
    // Lower-case hex only, 64 digits for 32 bytes. Being static, the pattern is built once and
    // shared by later calls.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(key).hasMatch();
}

// The connection-closed notices of a client.
struct ClosedNotices
{
    // The callback captures this, so the object has to stay where it was built; a copy or move
    // would leave the callback writing to the old address. An exception_ptr can only be looked
    // into by rethrowing it, and the last catch keeps foreign errors from escaping into the
    // client.
    explicit ClosedNotices(const TalvoProtocolClient &client)
        : subscription(client.onConnectionClosed().subscribe([this](std::exception_ptr error) {
              try {
                  std::rethrow_exception(error);
              } catch (const TalvoProtocolException &e) {
                  errors.push_back(e);
              } catch (...) {
                  errors.emplace_back(QStringLiteral("other"));
              }
          }))
    {}
    // Declared before the subscription, so it exists when the callback is installed and is
    // destroyed after the subscription.
    std::vector<TalvoProtocolException> errors;
    Subscription subscription;
};

} // namespace

// Qt Test runs every private slot without a _data suffix as a test, once per row if it has a
// matching _data slot. init and cleanup run around each row, so no accounts, connections or counts
// carry over from one to the next.
class TestAuthService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _fake;
    std::unique_ptr<DevServer> _server;
    // Optional because init makes a new service for each test. _auth() dereferences it unchecked
    // and may be used only between init and cleanup.
    std::optional<AuthService> _service;
    const AuthService &_auth() const { return *_service; }

    TalvoServerConfig _endpoint() const { return _server->endpoint(); }

    // Uses the form of createAccount that closes its connection with a goodbye before returning
    // the session. It passes no invite PIN, so it works only while registration is open.
    AccountSession _createAccount(const QString &label = QStringLiteral("Desk"))
    {
        return TestAsync::run(_auth().createAccount(label, std::nullopt, _endpoint()));
    }

    // Counts over all connections since the server was made. Tests therefore take a baseline and
    // compare differences, unless nothing before could have said goodbye.
    int _goodbyes() const { return _server->frameCount(FrameType::goodbye); }

    // Waits until the server has seen every connection but `open` of them end.
    void _settle(int open = 0) { QTRY_COMPARE(_server->connections().size(), open); }

    // The server's own record of the device, which tells whether a client holds the tokens that
    // are valid now and not merely different ones.
    const ServerDevice *_serverDevice(const AccountSession &session) const
    {
        return _server->store().accounts().findDevice(session.deviceId);
    }

    // A second device of the session's account, signed in and connected.
    AuthenticatedClientSession _linkDevice(const AccountSession &first, const QString &label)
    {
        // The order matters: the new device asks for a code, the signed-in device approves it, and
        // only then can the new device complete. Completing earlier fails with linkPending. The
        // client in the result is still open, and closing it is up to the caller.
        const PendingDeviceLink link = TestAsync::run(_auth().requestDeviceLink(label, _endpoint()));
        TestAsync::run(_auth().approveLinkCode(first, link.linkCode));
        return TestAsync::run(_auth().completeDeviceLinkAuthenticated(link));
    }

private Q_SLOTS:
    void init()
    {
        // Fake time is in place before the server and the service exist, so whatever they stamp or
        // compare uses it from the start.
        _fake = std::make_unique<ScopedFakeClock>();
        _server = std::make_unique<DevServer>();
        QVERIFY(_server->listen());
        _service.emplace(TestTls::clientConfiguration());
    }

    void cleanup()
    {
        // The reverse of init: the service goes before the server it talks to, and the clock goes
        // last.
        _service.reset();
        _server.reset();
        _fake.reset();
    }

    void createsAnAccountWithOpenRegistration()
    {
        // The PIN of two blanks must not get in the way while registration is open.
        AuthenticatedClientSession created =
            TestAsync::run(_auth().createAccountAuthenticated("Desk", QString("  "), _endpoint()));
        const AccountSession &s = created.session;
        // The session carries the UIN as text, while the server's store looks accounts up by
        // number.
        const ServerAccount *account = _server->store().accounts().find(s.uin.toLongLong());
        QVERIFY(account);
        QCOMPARE(s.deviceLabel, QStringLiteral("Desk"));
        QCOMPARE(s.mode, ProvisioningMode::newAccount);
        QVERIFY(isDatabaseKey(s.dbKey));
        QCOMPARE(s.serverHost, _endpoint().host);
        QCOMPARE(s.serverPort, _endpoint().port);
        QCOMPARE(s.deviceId, account->devices.first().deviceId);
        QCOMPARE(s.sessionId, account->devices.first().sessionId);
        QCOMPARE(s.accessToken, account->devices.first().accessToken);
        QCOMPARE(s.refreshToken, account->devices.first().refreshToken);
        QCOMPARE(s.recoverySecret, account->recoverySecret);
        QCOMPARE(s.lastLinkCode, std::nullopt);
        QCOMPARE(s.registrationClosed, false);

        // Handed over signed in: the server knows who is on it, and signed-in requests work.
        QVERIFY(created.initialClient->isOpen());
        QCOMPARE(_server->lastConnection()->identity(), (ServerIdentity{account->uin, s.deviceId}));
        const auto devices = TestAsync::run(DeviceRequests(*created.initialClient).listMyDevices());
        // The last value of an entry marks the device that asks. Here it is the account's only
        // device, so it is true.
        QCOMPARE(devices, (QList<OwnDeviceInfo>{{s.deviceId, "Desk", AuthRequests::platform(), true}}));
        TestAsync::run(created.initialClient->close());

        // The closing form says goodbye; every account has a database key of its own.
        const int goodbyes = _goodbyes();
        const AccountSession second = _createAccount("Laptop");
        QTRY_COMPARE(_goodbyes(), goodbyes + 1);
        QVERIFY(second.uin != s.uin);
        QVERIFY(isDatabaseKey(second.dbKey) && second.dbKey != s.dbKey);
    }

    void closedRegistrationTakesAnInvitePin()
    {
        // The inviter has to be created before registration closes, since _createAccount brings no
        // PIN.
        const AccountSession inviter = _createAccount("Inviter");
        _server->setRegistrationMode(ServerRegistrationMode::closed);
        QCOMPARE(TestAsync::run(_auth().getRegistrationMode(_endpoint())), ServerRegistrationMode::closed);
        // Creating the inviter and asking for the mode each end with a goodbye. Waiting for both
        // connections to end puts those goodbyes into the baseline below.
        _settle();
        const int goodbyes = _goodbyes();

        const auto noPin = protocolFailure(_auth().createAccountAuthenticated("New", std::nullopt, _endpoint()));
        // A missing PIN and a wrong one have different codes, so a caller can tell when to ask for
        // a PIN and when to report a bad one.
        QCOMPARE(noPin.code(), ServerErrorCode::invitePinRequired);
        const auto wrongPin =
            protocolFailure(_auth().createAccountAuthenticated("New", QString("not-a-pin"), _endpoint()));
        QCOMPARE(wrongPin.code(), ServerErrorCode::oneTimeCodeInvalid);
        // An unchanged count proves something only once the connections have ended; without the
        // wait a late goodbye would go unnoticed.
        _settle();
        QCOMPARE(_goodbyes(), goodbyes); // failures close without a goodbye

        const RegistrationInvite invite = TestAsync::run(_auth().createInvite(inviter));
        QVERIFY(QRegularExpression("^[0-9]{6}$").match(invite.pin).hasMatch());
        // 86400 seconds are 24 hours.
        QCOMPARE(invite.lifetimeSeconds, 86400u);
        QCOMPARE(invite.session.uin, inviter.uin);
        QTRY_COMPARE(_goodbyes(), goodbyes + 1);
    }

    void anInvitePinWorksOnceAndGuessingIsLimited()
    {
        const AccountSession inviter = _createAccount("Inviter");
        _server->setRegistrationMode(ServerRegistrationMode::closed);
        const RegistrationInvite invite = TestAsync::run(_auth().createInvite(inviter));

        // The blanks around the PIN are dropped before it is used, as the account is created all
        // the same.
        const AccountSession invited =
            TestAsync::run(_auth().createAccount("Guest", " " + invite.pin + " ", _endpoint()));
        QVERIFY(invited.uin != inviter.uin);
        QCOMPARE(invited.registrationClosed, true);
        QCOMPARE(invited.mode, ProvisioningMode::newAccount);

        // Used up, and then too many wrong PINs lock PIN entry for a while, even for a valid PIN.
        for (int attempt = 1; attempt <= ServerInvites::maxWrongAttempts; ++attempt) {
            // A spent PIN counts as a wrong one, so each round also fills the server's count of
            // wrong attempts. The last round still reports an invalid code; the attempt after it
            // meets the lock.
            QCOMPARE(protocolFailure(_auth().createAccount("Guest", invite.pin, _endpoint())).code(),
                     ServerErrorCode::oneTimeCodeInvalid);
        }
        // The lock covers entering a PIN, not making one: the inviter still gets a new invite.
        const RegistrationInvite fresh = TestAsync::run(_auth().createInvite(inviter));
        QCOMPARE(protocolFailure(_auth().createAccount("Guest", fresh.pin, _endpoint())).code(),
                 ServerErrorCode::tooManyPinAttempts);
        // Advancing by exactly the lockout ends it. The same PIN then works, so the refusal during
        // the lock did not use it up.
        _fake->clock.advance(ServerInvites::lockout);
        TestAsync::run(_auth().createAccount("Guest", fresh.pin, _endpoint()));
    }

    void resumesAfterRefreshingAnExpiredAccessToken()
    {
        const AccountSession saved = _createAccount();
        _settle();
        _fake->clock.advance(ServerAccounts::defaultAccessTokenLifetime + 1s);
        const int accepted = _server->acceptedCount();

        std::vector<AccountSession> announced;
        // The closure holds a reference to the list, so the list is declared first and outlives
        // it. co_return makes the lambda a coroutine, as the callback type asks for a task.
        const AuthService::SessionRefreshed keep = [&announced](AccountSession s) -> QCoro::Task<> {
            announced.push_back(std::move(s));
            co_return;
        };
        AuthenticatedClientSession signedIn = TestAsync::run(_auth().connectAuthenticated(saved, keep));

        // One connection carries the whole exchange: a sign-in refused as expired, a refresh, and
        // a second sign-in with the new access token. That gives two authenticate frames and one
        // refresh frame.
        QCOMPARE(_server->acceptedCount(), accepted + 1);
        ServerConnection *connection = _server->lastConnection();
        QCOMPARE(connection->frameCount(AuthRequests::authenticateFrame), 2);
        QCOMPARE(connection->frameCount(AuthRequests::refreshFrame), 1);

        const ServerDevice *device = _serverDevice(saved);
        QCOMPARE(signedIn.session.accessToken, device->accessToken);
        QCOMPARE(signedIn.session.refreshToken, device->refreshToken);
        QVERIFY(signedIn.session.refreshToken != saved.refreshToken);
        // Puts the old tokens back into the new session and compares the whole, which proves that
        // a refresh changes the two tokens and no other compared field.
        QCOMPARE(signedIn.session.copyWith({.accessToken = saved.accessToken, .refreshToken = saved.refreshToken}),
                 saved);
        // The callback hears of the refresh once, and gets the same session the caller does.
        QCOMPARE(int(announced.size()), 1);
        QCOMPARE(announced.front(), signedIn.session);

        // Tokens rotate: the old refresh token is spent.
        const auto spent =
            protocolFailure(AuthRequests(*signedIn.initialClient).refresh(saved.refreshToken, saved.deviceId));
        QCOMPARE(spent.code(), ServerErrorCode::refreshInvalid);
        TestAsync::run(signedIn.initialClient->close());
    }

    void keepsRefreshedTokensWhenTheSignInFailsLater()
    {
        TemporaryProfile profile;
        const AccountSession saved = _createAccount();
        // The store starts with the old tokens, so new ones found in it later can only have come
        // through the save callback.
        TestAsync::run(SessionStore::instance().save(saved));
        _fake->clock.advance(ServerAccounts::defaultAccessTokenLifetime + 1s);

        // The first resume is told to refresh; the second one fails for another reason.
        int resumes = 0;
        // Only the sign-in frame is scripted. The refresh between the two attempts is still
        // answered by the server itself, so the tokens really rotate.
        _server->script(
            AuthRequests::authenticateFrame, [&resumes](ServerConnection &connection, const ProtocolFrame &) {
                ++resumes;
                connection.sendError(FrameType::error,
                                     resumes == 1 ? ServerErrorCode::accessExpired : ServerErrorCode::conflict,
                                     QStringLiteral("Try again."));
            });
        const AuthService::SessionRefreshed save = [](AccountSession s) {
            return SessionStore::instance().save(std::move(s));
        };
        // The error of the second attempt reaches the caller; the first one, accessExpired, is
        // dealt with inside the call by refreshing.
        QCOMPARE(protocolFailure(_auth().connectAuthenticated(saved, save)).code(), ServerErrorCode::conflict);
        QCOMPARE(resumes, 2);

        const auto stored = TestAsync::run(SessionStore::instance().load());
        QVERIFY(stored);
        // By the time the sign-in fails, the old refresh token is spent. Had the new one not been
        // saved before the second attempt, the next start would have only a useless token.
        QCOMPARE(stored->refreshToken, _serverDevice(saved)->refreshToken);
        QVERIFY(stored->refreshToken != saved.refreshToken);

        // The kept tokens sign in without another refresh.
        _server->clearScripts();
        const int refreshes = _server->frameCount(AuthRequests::refreshFrame);
        // The clock has not moved since the refresh, so the stored access token is still valid. No
        // callback is passed, as none is needed without a refresh.
        AuthenticatedClientSession signedIn = TestAsync::run(_auth().connectAuthenticated(*stored));
        QCOMPARE(_server->frameCount(AuthRequests::refreshFrame), refreshes);
        TestAsync::run(signedIn.initialClient->close());
    }

    void aFailedSaveOfRefreshedTokensDoesNotFailTheSignIn()
    {
        const AccountSession saved = _createAccount();
        // At exactly its lifetime the token already counts as expired, so this sign-in has to
        // refresh and calls the failing save.
        _fake->clock.advance(ServerAccounts::defaultAccessTokenLifetime);
        const AuthService::SessionRefreshed failingSave = [](AccountSession) -> QCoro::Task<> {
            throw FileSystemException(QStringLiteral("Disk full"), QStringLiteral("session.json"));
            // Not reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of being carried by the task.
            co_return;
        };
        AuthenticatedClientSession signedIn = TestAsync::run(_auth().connectAuthenticated(saved, failingSave));
        // The session in memory has the new tokens although they could not be written, so the
        // program can go on with them until it ends.
        QCOMPARE(signedIn.session.refreshToken, _serverDevice(saved)->refreshToken);
        TestAsync::run(signedIn.initialClient->close());
    }

    void aSessionWithoutRefreshTokenIsRefused_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("message");
        QTest::newRow("new account") << false
                                     << QStringLiteral("Server did not return a refresh token for the new session.");
        QTest::newRow("linked device") << true
                                       << QStringLiteral(
                                              "Server did not return a refresh token for the linked session.");
    }

    void aSessionWithoutRefreshTokenIsRefused()
    {
        QFETCH(bool, link);
        QFETCH(QString, message);
        // A successful sign-in reply with no refresh token among its fields. The rest is complete
        // enough for the service to get as far as that check.
        const QList<TlvField> reply{{20, TlvValue::uint8(0)},
                                    {2, TlvValue::uuidToBytes(QStringLiteral("11111111-2222-3333-4444-555555555555"))},
                                    {3, TlvValue::string(QStringLiteral("access"))},
                                    {5, TlvValue::uuidToBytes(QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"))},
                                    {6, TlvValue::uint64(100001)}};
        // A reply's frame type is the request's plus one. Scripting this one frame serves both
        // rows, since a new account and a linked device both start their session with it.
        _server->scriptReply(AuthRequests::authenticateFrame, AuthRequests::authenticateFrame + 1, reply);
        // Built by hand, without asking for a link first: the scripted reply does not depend on
        // the code or the secret.
        const PendingDeviceLink pending{_endpoint(), "Laptop", "123-456", "secret", 300};
        const auto refused = link
            ? protocolFailure(_auth().completeDeviceLinkAuthenticated(pending))
            : protocolFailure(_auth().createAccountAuthenticated("Desk", std::nullopt, _endpoint()));
        QCOMPARE(refused.message(), message);
        QCOMPARE(refused.code(), 8);
        _settle();
        // Compared with zero, not a baseline, because nothing in this test has ended well before.
        QCOMPARE(_goodbyes(), 0);
    }

    void aRefusedSignInClosesWithoutGoodbye_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("refreshes");
        // An unknown access token is refused outright, and only an expired one leads to a refresh.
        // The empty refresh token means the session keeps its good one, so the zero refreshes are
        // not due to a missing token.
        QTest::newRow("resume refused: no refresh") << false << QString() << ServerErrorCode::loginInvalid << 0;
        // The expired token leads to one refresh, which the server refuses because it never issued
        // the token "stale". The caller gets that error, not the earlier accessExpired.
        QTest::newRow("refresh refused") << true << QStringLiteral("stale") << ServerErrorCode::refreshInvalid << 1;
    }

    void aRefusedSignInClosesWithoutGoodbye()
    {
        QFETCH(bool, expired);
        QFETCH(QString, refreshToken);
        QFETCH(int, code);
        QFETCH(int, refreshes);
        AccountSession saved = _createAccount();
        if (expired) {
            // Exactly the lifetime is enough, as the one refresh expected in this row shows.
            _fake->clock.advance(ServerAccounts::defaultAccessTokenLifetime);
        } else {
            saved = saved.copyWith({.accessToken = QStringLiteral("unknown")});
        }
        if (!refreshToken.isEmpty()) {
            saved = saved.copyWith({.refreshToken = refreshToken});
        }
        // The goodbye from creating the account has to be in the baseline, or it could arrive
        // later and look like one from the refused sign-in.
        _settle();
        const int goodbyes = _goodbyes();
        QCOMPARE(protocolFailure(_auth().connectAuthenticated(saved)).code(), code);
        _settle();
        QCOMPARE(_server->frameCount(AuthRequests::refreshFrame), refreshes);
        QCOMPARE(_goodbyes(), goodbyes);
    }

    void linksADevice()
    {
        const AccountSession first = _createAccount("Desk");
        _settle();
        // Raised by one after each step that should close with a goodbye and left alone after a
        // refused one, so every step is checked by itself.
        int goodbyes = _goodbyes();

        const PendingDeviceLink link = TestAsync::run(_auth().requestDeviceLink("Laptop", _endpoint()));
        QVERIFY2(QRegularExpression("^[0-9]{3}-[0-9]{3}$").match(link.linkCode).hasMatch(), qPrintable(link.linkCode));
        QVERIFY(!link.linkSecret.isEmpty());
        // 300 seconds are five minutes.
        QCOMPARE(link.lifetimeSeconds, 300u);
        QCOMPARE(link.server, _endpoint());
        QCOMPARE(link.deviceLabel, QStringLiteral("Laptop"));
        ++goodbyes;
        QTRY_COMPARE(_goodbyes(), goodbyes);

        // Asking too early does not use the link up: the same link completes further down, once it
        // is approved.
        QCOMPARE(protocolFailure(_auth().completeDeviceLinkAuthenticated(link)).code(), ServerErrorCode::linkPending);
        _settle();
        QCOMPARE(_goodbyes(), goodbyes);

        // Approved as typed: digits with anything around them.
        const QString typed = " " + link.linkCode.left(3) + " " + link.linkCode.right(3) + " ";
        const AccountSession approver = TestAsync::run(_auth().approveLinkCode(first, typed));
        QCOMPARE(approver.uin, first.uin);
        ++goodbyes;
        QTRY_COMPARE(_goodbyes(), goodbyes);

        AuthenticatedClientSession linked = TestAsync::run(_auth().completeDeviceLinkAuthenticated(link));
        const AccountSession &s = linked.session;
        QCOMPARE(s.mode, ProvisioningMode::linkedDevice);
        QCOMPARE(s.uin, first.uin);
        QCOMPARE(s.deviceLabel, QStringLiteral("Laptop"));
        QVERIFY(s.deviceId != first.deviceId);
        // The linked device remembers the code it came in with, but gets no recovery secret; only
        // a created or recovered session has one.
        QCOMPARE(s.lastLinkCode, link.linkCode);
        QCOMPARE(s.recoverySecret, std::nullopt);
        // The database key belongs to the device, not the account, so two devices of one account
        // have different ones.
        QVERIFY(isDatabaseKey(s.dbKey) && s.dbKey != first.dbKey);
        const auto devices = TestAsync::run(DeviceRequests(*linked.initialClient).listMyDevices());
        // The same list as the first device would get, except that the flag now marks the laptop,
        // which asks.
        QCOMPARE(devices,
                 (QList<OwnDeviceInfo>{{first.deviceId, "Desk", AuthRequests::platform(), false},
                                       {s.deviceId, "Laptop", AuthRequests::platform(), true}}));
        TestAsync::run(linked.initialClient->close());

        // A code is good once.
        QCOMPARE(protocolFailure(_auth().completeDeviceLinkAuthenticated(link)).code(),
                 ServerErrorCode::oneTimeCodeInvalid);
    }

    void anExpiredLinkCodeIsRefused()
    {
        const AccountSession first = _createAccount();
        const PendingDeviceLink link = TestAsync::run(_auth().requestDeviceLink("Laptop", _endpoint()));
        _settle();
        const int goodbyes = _goodbyes();
        // Advancing by exactly the lifetime is enough for the code to count as expired.
        _fake->clock.advance(std::chrono::seconds(link.lifetimeSeconds));

        QCOMPARE(protocolFailure(_auth().approveLinkCode(first, link.linkCode)).code(),
                 ServerErrorCode::oneTimeCodeInvalid);
        QTRY_COMPARE(_goodbyes(), goodbyes + 1); // the approving device closes with a goodbye
        // The link was never approved, yet the answer is an invalid code and not linkPending:
        // expiry goes before the missing approval, so a waiting device learns that it can stop.
        QCOMPARE(protocolFailure(_auth().completeDeviceLinkAuthenticated(link)).code(),
                 ServerErrorCode::oneTimeCodeInvalid);
    }

    void recoversFromAKitFile()
    {
        TemporaryProfile profile;
        const AccountSession created = _createAccount("Old PC");
        // The kit goes the whole way a user's would, written to a file, picked and parsed, so the
        // recovery below depends on what the file preserved.
        const QString file =
            TestAsync::run(RecoveryKitService::instance().writeShareFile(RecoveryKit::fromSession(created)));
        // Answers in place of a file dialog, with the path captured by value.
        RecoveryKitService::instance().setFilePicker(
            [file](QStringList) -> QCoro::Task<std::optional<QString>> { co_return file; });
        // The kit service is shared by the whole process, and a failing QVERIFY or QCOMPARE
        // returns from the test at once. The guard removes the picker on each of these ways out.
        auto forgetPicker = qScopeGuard([] { RecoveryKitService::instance().setFilePicker({}); });
        const auto kit = TestAsync::run(RecoveryKitService::instance().pickRecoveryKit());
        QVERIFY(kit);

        // Only values from the kit are passed, nothing from the session that made it, as on a
        // computer that has just the file.
        AuthenticatedClientSession recovered = TestAsync::run(
            _auth().recoverAccountAuthenticated("New PC", kit->recoverySecret, kit->server(), kit->uin.toLongLong()));
        const AccountSession &s = recovered.session;
        QCOMPARE(s.uin, created.uin);
        // Recovery adds a device to an existing account, yet the session has the mode of a new
        // account, not of a linked device.
        QCOMPARE(s.mode, ProvisioningMode::newAccount);
        QCOMPARE(s.recoverySecret, kit->recoverySecret);
        QCOMPARE(s.deviceLabel, QStringLiteral("New PC"));
        QVERIFY(s.deviceId != created.deviceId);
        QVERIFY(isDatabaseKey(s.dbKey) && s.dbKey != created.dbKey);
        QCOMPARE(_server->lastConnection()->identity(), (ServerIdentity{created.uin.toLongLong(), s.deviceId}));
        TestAsync::run(recovered.initialClient->close());

        _settle();
        const int goodbyes = _goodbyes();
        const auto wrong =
            protocolFailure(_auth().recoverAccount("New PC", "WRONG-SECRET", kit->server(), kit->uin.toLongLong()));
        QCOMPARE(wrong.code(), ServerErrorCode::permissionDenied);
        _settle();
        QCOMPARE(_goodbyes(), goodbyes);
    }

    void revokesTheLinkedDevice()
    {
        const AccountSession first = _createAccount("Desk");
        AuthenticatedClientSession linked = _linkDevice(first, "Laptop");
        // Subscribed before the device is revoked, so that the notice cannot be missed.
        ClosedNotices notices(*linked.initialClient);

        AuthenticatedClientSession desk = TestAsync::run(_auth().connectAuthenticated(first));
        // True says that this call removed the device. The same call at the end of the test
        // returns false, as the device is gone by then.
        QVERIFY(TestAsync::run(DeviceRequests(*desk.initialClient).revokeDevice(linked.session.deviceId)));

        // The notice comes from the server in its own time, hence the waiting comparison. The cast
        // is there because QCOMPARE wants the same type on both sides, and size() is unsigned.
        QTRY_COMPARE(int(notices.errors.size()), 1);
        QCOMPARE(notices.errors.front().goodbyeReason(), 3);
        QCOMPARE(notices.errors.front().code(), 5);
        QCOMPARE(notices.errors.front().message(), QStringLiteral("Device revoked."));
        TestAsync::run(linked.initialClient->close());

        const auto refused = protocolFailure(_auth().connectAuthenticated(linked.session));
        QCOMPARE(refused.code(), ServerErrorCode::loginInvalid);
        // The device gets the same text on its open connection and when it later tries to sign in,
        // so it can show the reason in either case.
        QCOMPARE(refused.message(), QStringLiteral("Device revoked."));
        QCOMPARE(TestAsync::run(DeviceRequests(*desk.initialClient).listMyDevices()),
                 (QList<OwnDeviceInfo>{{first.deviceId, "Desk", AuthRequests::platform(), true}}));
        QVERIFY(!TestAsync::run(DeviceRequests(*desk.initialClient).revokeDevice(linked.session.deviceId)));
        TestAsync::run(desk.initialClient->close());
    }

    void deletesTheAccount()
    {
        const AccountSession created = _createAccount();
        AuthenticatedClientSession other = _linkDevice(created, "Laptop");
        ClosedNotices notices(*other.initialClient);
        const int goodbyes = _goodbyes();

        TestAsync::run(_auth().triggerOblivion(created));
        QTRY_COMPARE(int(notices.errors.size()), 1); // the account's other device is told
        QCOMPARE(notices.errors.front().goodbyeReason(), 3);
        // The unchanged count below covers this close too: the server has already ended the
        // connection, and no goodbye is counted for it.
        TestAsync::run(other.initialClient->close());
        _settle();
        QCOMPARE(_goodbyes(), goodbyes); // the deleting connection closes without a goodbye
        // The account is removed from the store, not just marked, so its old tokens are refused
        // like any unknown ones.
        QCOMPARE(_server->store().accounts().find(created.uin.toLongLong()), nullptr);
        QCOMPARE(protocolFailure(_auth().connectAuthenticated(created)).code(), ServerErrorCode::loginInvalid);
    }

    void readsTheRegistrationModeFromTheGreeting_data()
    {
        QTest::addColumn<QList<TlvField>>("greeting");
        QTest::addColumn<ServerRegistrationMode>("mode");
        QTest::newRow("closed") << QList<TlvField>{{6, TlvValue::uint8(1)}} << ServerRegistrationMode::closed;
        QTest::newRow("open") << QList<TlvField>{{6, TlvValue::uint8(0)}} << ServerRegistrationMode::open;
        // A greeting that says nothing about the mode is taken as open registration.
        QTest::newRow("not said") << QList<TlvField>{} << ServerRegistrationMode::open;
    }

    void readsTheRegistrationModeFromTheGreeting()
    {
        QFETCH(QList<TlvField>, greeting);
        QFETCH(ServerRegistrationMode, mode);
        _server->scriptReply(FrameType::hello, FrameType::helloReply, greeting);
        QCOMPARE(TestAsync::run(_auth().getRegistrationMode(_endpoint())), mode);
        // One is the full count here: each row has a new server, and asking for the mode is its
        // only connection.
        QTRY_COMPARE(_goodbyes(), 1);
    }

    void normalizesATypedLinkCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("six digits") << "123456"
                                    << "123-456";
        // Everything but digits is dropped first: " 12a 34-5.6 " leaves 123456, which is exactly
        // six digits and is grouped as 123-456.
        QTest::newRow("digits among other characters") << " 12a 34-5.6 "
                                                       << "123-456";
        QTest::newRow("as shown") << "123-456"
                                  << "123-456";
        // Without exactly six digits nothing is regrouped; the text keeps its inner characters and
        // loses the blanks around it, as the next row shows with its dash.
        QTest::newRow("five digits") << " 12345 "
                                     << "12345";
        QTest::newRow("seven digits") << "123-4567"
                                      << "123-4567";
        // Text that is not a six-digit code is also put in upper case.
        QTest::newRow("letters") << " ab-cd "
                                 << "AB-CD";
        QTest::newRow("empty") << ""
                               << "";
    }

    void normalizesATypedLinkCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QCOMPARE(AuthService::normalizeLinkCode(typed), code);
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included below,
// after the class it refers to.
TALVO_TEST_GUILESS_MAIN(TestAuthService)
#include "tst_authservice.moc"
