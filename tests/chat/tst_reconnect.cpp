/*
 * Drives the chat service through lost connections, expired tokens and disposal, and checks when
 * it connects again and what becomes of the old connection. A test usually starts a device, lets
 * the server drop or refuse it, then moves the fake clock to make the reconnect timer due. Timers
 * and token lifetimes follow that clock, while socket traffic needs real time, so clock steps
 * alternate with QTRY checks and short waits. Server scripts replace the answer to a chosen frame
 * until they are cleared. The outcome is read from the device's counters, its saved sessions and
 * its invalidations, and from the server's open connections and frame counts.
 */
#include "chat/ChatCore.h"
#include "platform/AsyncTask.h"
#include "platform/FileSystemException.h"
#include "protocol/AuthRequests.h"
#include "protocol/ContactRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/ServerErrorCode.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace std::chrono_literals;
using devserver::ServerConnection;

namespace {

using ClientPtr = RequestQueue::ClientPtr;

} // namespace

// How the chat service keeps its connection: reconnects at once and after growing delays, ends
// the session on a revoking goodbye, refreshes an expired access token, and closes what it lets go.
class TestReconnect : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;

    devserver::DevServer &_server() { return _world->network.server(); }
    ChatCore &_core() { return _device->chat().core(); }

    // Takes the last of the account's open connections as the current one, or null when there is
    // none. The server owns it, so the pointer is of use only while that connection lasts.
    ServerConnection *_deviceConnection()
    {
        const QList<ServerConnection *> open = _server().connectionsOf(_device->uin().toLongLong());
        return open.isEmpty() ? nullptr : open.last();
    }

    // The server ends the device's connection, as a restart would.
    void _serverDrops()
    {
        ServerConnection *connection = _deviceConnection();
        QVERIFY(connection);
        connection->drop();
        // The drop reaches the client through the event loop. Waiting for the state here lets
        // callers check the timer or move the clock straight away.
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
    }

    PendingTask<QList<ContactInfo>> _listContacts()
    {
        const RequestQueue::Action<QList<ContactInfo>> list = [](ClientPtr client) {
            return ContactRequests::listContacts(*client);
        };
        // The request is already under way when this returns. The caller holds it as a pending
        // task, so it can move the clock or script the server before waiting for the result.
        return PendingTask<QList<ContactInfo>>(_core().queue->run(list));
    }

    void _start(const QString &label = QStringLiteral("Desk"))
    {
        _device = _world->network.chatDevice(_world->network.createAccount(label));
        // The connection made here is not counted in connects, which stays 0 until the first
        // reconnect. The tests below rely on that.
        _device->attachOnly();
    }

private Q_SLOTS:
    void init() { _world = std::make_unique<ChatTestWorld>(); }

    void cleanup()
    {
        // The device goes first, while the server it talks to still exists.
        _device.reset();
        _world.reset();
    }

    void scheduledReconnectsWaitLongerAfterEachFailure()
    {
        _start();
        LogCapture log;
        const auto delays = [&] {
            QStringList seen;
            for (const QString &line : log.linesStartingWith("talvo.chat", "scheduleReconnect")) {
                // Takes the second word of the line: from "scheduleReconnect delay=1s" it keeps
                // "delay=1s".
                seen.append(line.section(QLatin1Char(' '), 1, 1));
            }
            return seen;
        };
        // Refusal has to be in force before the drop, so that the very first reconnect already
        // fails.
        _world->network.refuseConnections(true);
        _serverDrops();
        QTRY_COMPARE(delays(), QStringList{"delay=1s"});
        // Each round waits out waits[i] and expects waits[i + 1] to be logged after the failure.
        // In round 0 the clock moves 999 ms with no attempt, then 1 ms more; connects becomes 1
        // and "delay=2s" appears. The doubled 30 at the end shows that the delay stops growing
        // there.
        const QList<int> waits{1, 2, 5, 10, 20, 30, 30};
        QStringList expected{"delay=1s"};
        for (int i = 0; i < waits.size() - 1; ++i) {
            _world->fake.clock.advance(std::chrono::seconds(waits[i]) - 1ms);
            QTest::qWait(10);
            QCOMPARE(_device->connects, i); // not yet due
            _world->fake.clock.advance(1ms);
            expected.append(QStringLiteral("delay=%1s").arg(waits[i + 1]));
            QTRY_COMPARE(delays(), expected);
            QCOMPARE(_device->connects, i + 1);
            QCOMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
        }
        QCOMPARE(_core().supervisor->reconnectFailureCount(), 6);

        _world->network.refuseConnections(false);
        // The sixth failure armed the longest delay, so the whole 30 seconds must pass before the
        // attempt that succeeds.
        _world->fake.clock.advance(30s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        QCOMPARE(_core().supervisor->reconnectFailureCount(), 0);
        _serverDrops();
        // The success cleared the failure count, so the next drop starts again at one second
        // instead of staying at thirty.
        expected.append(QStringLiteral("delay=1s"));
        QTRY_COMPARE(delays(), expected);
    }

    void twoClosesArmOneTimer()
    {
        _start();
        _serverDrops();
        // The outbox meets the broken connection too and asks for a reconnect of its own.
        _core().supervisor->scheduleReconnect();
        QVERIFY(_core().supervisor->isReconnectScheduled());
        // One second is enough: the second request for a reconnect neither added a timer nor moved
        // the delay on to two seconds.
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        QVERIFY(_device->waitForSync()); // the reconnect's sync, so that no reply is still awaited
        // Goes well beyond the longest delay, so a second timer would have fired by now and raised
        // connects to 2.
        _world->fake.clock.advance(60s);
        QTest::qWait(20);
        QCOMPARE(_device->connects, 1);
    }

    // The timer's reconnect joins one a request started; that one's failure is reported once, not
    // again as an error nobody handled.
    void aScheduledReconnectJoiningAFailingOneStaysQuiet()
    {
        _start();
        QStringList uncaught;
        // The handler is installed globally and refers to a local list, so it is taken out again
        // before the test ends.
        installUncaughtAsyncErrorHandler(
            [&](const QString &where, const QString &what) { uncaught << where + ": " + what; });
        _world->network.refuseConnections(true);
        _serverDrops();
        auto request = _listContacts(); // reconnects at once
        _world->fake.clock.advance(1s); // the timer comes due while that reconnect runs
        QTRY_VERIFY(request.isDone());
        QVERIFY(!request.succeeded());
        // An unhandled error could be reported after the request itself is done, so the handler
        // stays in place a little longer.
        QTest::qWait(50);
        installUncaughtAsyncErrorHandler({});
        QCOMPARE(uncaught, QStringList());
        // Both the request and the timer wanted a connection, but the timer joined the attempt
        // already running, so just one was made.
        QCOMPARE(_device->connects, 1);
    }

    void aRequestAndAMediaTransferShareOneAttempt()
    {
        _start();
        _serverDrops();
        // The session and the base URL come in as arguments from the runner, so the upload uses
        // what the runner holds at the time of the attempt and not values captured before the
        // drop.
        const MediaRequestRunner::Transfer<UploadedMedia> upload = [this](AccountSession session,
                                                                          std::optional<QString> baseUrl) {
            return _core().context->media().uploadBytes("note", QStringLiteral("text/plain"), session,
                                                        QStringLiteral("note.txt"), baseUrl);
        };
        // Neither is waited for before the other is started, so both meet the same broken
        // connection and have to share its repair.
        auto transfer = PendingTask<UploadedMedia>(_core().media->run(upload));
        auto request = _listContacts();
        QTRY_VERIFY(transfer.isDone() && request.isDone());
        QVERIFY2(transfer.succeeded(), qPrintable(transfer.errorText()));
        QVERIFY2(request.succeeded(), qPrintable(request.errorText()));
        QCOMPARE(_device->connects, 1);
        // Seen from the server, no second connection was opened and left behind either.
        QCOMPARE(_server().connectionsOf(_device->uin().toLongLong()).size(), 1);
        // The timer the close armed has nothing left to do.
        _world->fake.clock.advance(1s);
        QTest::qWait(20);
        QCOMPARE(_device->connects, 1);
    }

    void aRevokingGoodbyeEndsTheSession()
    {
        const AuthenticatedClientSession first = _world->network.createAccount(QStringLiteral("Desk"));
        // A second device of the same account does the revoking, so the goodbye comes to the
        // tested device from outside.
        auto other = _world->network.peer(_world->network.linkDevice(first.session, QStringLiteral("Laptop")));
        _device = _world->network.chatDevice(first);
        _device->attachOnly();
        QVERIFY(TestAsync::run(DeviceRequests(other->client()).revokeDevice(_device->deviceId())));
        QTRY_COMPARE(_device->invalidations.size(), 1);
        // The error handed to the shell carries the code and, separately, the reason given in the
        // goodbye.
        QCOMPARE(_device->invalidations.first()->code(), 5);
        QCOMPARE(_device->invalidations.first()->goodbyeReason(), 3);
        QCOMPARE(_device->chat().connectionState(), ChatConnectionState::disconnected);
        // Sixty seconds is twice the longest reconnect delay, so a timer that had survived the
        // goodbye would show in connects.
        _world->fake.clock.advance(60s);
        QTest::qWait(20);
        QCOMPARE(_device->connects, 0);
        QCOMPARE(_device->invalidations.size(), 1);
    }

    void anExpiredAccessTokenIsRefreshedAndSavedBeforeTheAttach_data()
    {
        QTest::addColumn<bool>("secondResumeFails");
        QTest::newRow("resumed") << false;
        QTest::newRow("second resume fails") << true;
    }

    void anExpiredAccessTokenIsRefreshedAndSavedBeforeTheAttach()
    {
        QFETCH(bool, secondResumeFails);
        _start();
        // Kept as a copy, because the service replaces its own session once the tokens are
        // refreshed.
        const AccountSession original = _device->chat().session();
        int resumes = 0;
        _server().script(AuthRequests::authenticateFrame, [&](ServerConnection &connection, const ProtocolFrame &) {
            // In the failing row the first sign-in is told that its token expired, which makes the
            // client refresh it; the second, made with the new token, is cut off. The refresh has
            // then succeeded although the attempt as a whole has not.
            if (++resumes == 1) {
                connection.sendError(FrameType::error, devserver::ServerErrorCode::accessExpired,
                                     QStringLiteral("Access token expired."));
            } else if (secondResumeFails) {
                connection.drop();
            } else {
                _server().clearScripts();
                connection.sendError(FrameType::error, devserver::ServerErrorCode::accessExpired,
                                     QStringLiteral("Access token expired."));
            }
        });
        if (!secondResumeFails) {
            // The server's own answer to the second resume: the refreshed token is current.
            _server().clearScripts();
            // With a lifetime of one minute and a clock moved on by two hours, the old token has
            // expired when the client reconnects. The refreshed one is issued after the jump and
            // is therefore current.
            _server().store().accounts().setAccessTokenLifetime(1min);
            _world->fake.clock.advance(2h);
        }
        _serverDrops();
        _world->fake.clock.advance(1s);
        QTRY_VERIFY(!_device->sessionUpdates.isEmpty());
        const AccountSession refreshed = _device->sessionUpdates.first();
        QVERIFY(refreshed.refreshToken != original.refreshToken);
        QVERIFY(refreshed.accessToken != original.accessToken);
        // The shell's copy and the service's own session must agree, or a later reconnect would
        // use the refresh token that has been replaced.
        QCOMPARE(_device->chat().session().refreshToken, refreshed.refreshToken);
        if (secondResumeFails) {
            // A sign-in that breaks off after the refresh counts as one failed reconnect, and the
            // tokens were still handed over exactly once.
            QTRY_COMPARE(_core().supervisor->reconnectFailureCount(), 1);
            QCOMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
            QCOMPARE(_device->sessionUpdates.size(), 1);
            // The next attempt signs in with the saved tokens; the old refresh token is dead.
            _server().clearScripts();
            // One failure has been counted, so the armed delay is the second of the sequence, two
            // seconds.
            _world->fake.clock.advance(2s);
        }
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        // An unchanged refresh token shows that the later sign-in took the saved login and did not
        // refresh it again.
        QCOMPARE(_device->sessionUpdates.last().refreshToken, refreshed.refreshToken);
        QCOMPARE(_device->invalidations.size(), 0);
    }

    // The server takes the old refresh token back the moment it hands out a new one: a login that
    // a reconnect refreshed reaches the shell even when the service was disposed meanwhile, and the
    // next start signs in with it.
    void aLoginRefreshedWhileTheServiceIsDisposedIsStillSaved()
    {
        _start();
        const AccountSession original = _device->chat().session();
        _server().script(AuthRequests::authenticateFrame, [](ServerConnection &connection, const ProtocolFrame &) {
            connection.sendError(FrameType::error, devserver::ServerErrorCode::accessExpired,
                                 QStringLiteral("Access token expired."));
        });
        ServerConnection *refreshing = nullptr;
        std::optional<ProtocolFrame> refresh;
        // The refresh is held back instead of answered. This keeps the client at the point where
        // it has asked for new tokens but has none yet, so the disposal can fall exactly there.
        _server().script(AuthRequests::refreshFrame, [&](ServerConnection &connection, const ProtocolFrame &frame) {
            refreshing = &connection;
            refresh = frame;
        });
        _serverDrops();
        _world->fake.clock.advance(1s);
        QTRY_VERIFY(refresh);
        _device->dispose();
        // The scripts go before the held frame is answered, so that a sign-in following the
        // refresh meets the server's own handling.
        _server().clearScripts();
        _server().serveUnscripted(*refreshing, *refresh);
        QTRY_COMPARE(_device->sessionUpdates.size(), 1);
        const AccountSession saved = _device->sessionUpdates.first();
        // The update arrived after dispose() and carries the new token, so the shell is not left
        // with the one just replaced.
        QVERIFY(saved.refreshToken != original.refreshToken);
        QCOMPARE(_device->invalidations.size(), 0);

        // The next start, once the access token has run out, refreshes with the saved token.
        _server().store().accounts().setAccessTokenLifetime(1min);
        _world->fake.clock.advance(2h);
        const AuthenticatedClientSession next = TestAsync::run(_world->network.auth().connectAuthenticated(saved));
        QCOMPARE(next.session.uin, original.uin);
        // Another new token shows that the saved one was accepted and exchanged in its turn.
        QVERIFY(next.session.refreshToken != saved.refreshToken);
        TestAsync::run(next.initialClient->close(true));
    }

    void aReplacedConnectionClosesOnceItsRequestEnded()
    {
        _start();
        ServerConnection *old = _deviceConnection();
        ServerConnection *held = nullptr;
        // The request is received but not answered, so it keeps its connection occupied until the
        // test replies through held.
        _server().script(RequestType::listContacts,
                         [&](ServerConnection &connection, const ProtocolFrame &) { held = &connection; });
        auto request = _listContacts();
        // Makes sure the request went out on the first connection before that one is replaced.
        QTRY_VERIFY(held == old);
        _server().clearScripts();
        // A media transfer answered 401 reconnects while the request still waits on the old connection.
        TestAsync::run(_core().supervisor->reconnectNow());
        QCOMPARE(_device->connects, 1);
        QTest::qWait(20);
        // Two are open for now: the new current connection and the old one, which is kept for the
        // sake of its waiting request.
        QCOMPARE(_server().connectionsOf(_device->uin().toLongLong()).size(), 2);
        QVERIFY(old->isOpen());

        // The refusal ends the request without a retry, and with it the last reason to keep the
        // old connection.
        held->sendError(FrameType::error, 12, QStringLiteral("Permission denied."));
        QTRY_VERIFY(request.isDone());
        QCOMPARE(request.errorCode(), 12);
        QTRY_COMPARE(_server().connectionsOf(_device->uin().toLongLong()).size(), 1);
        // The replaced connection is closed with a goodbye of its own, while the current one
        // stays.
        QCOMPARE(_server().frameCount(FrameType::goodbye), 1);
    }

    void aLoginTheShellCannotTakeLeavesItsConnectionUnused()
    {
        _start();
        // Makes the shell fail when it is next handed a session, as if the file could not be
        // written.
        _device->failNextSessionUpdate = std::make_exception_ptr(
            FileSystemException(QStringLiteral("Cannot write"), QStringLiteral("session.json")));
        TestAsync::run(_core().supervisor->reconnectNow());
        QCOMPARE(_device->connects, 1);
        // The connection itself was made, but a login that could not be saved counts as a failed
        // reconnect and arms the timer like any other failure.
        QCOMPARE(_core().supervisor->reconnectFailureCount(), 1);
        QVERIFY(_core().supervisor->isReconnectScheduled());
        // The fresh connection went without a goodbye; the first one is still the current one.
        QTRY_COMPARE(_server().connectionsOf(_device->uin().toLongLong()).size(), 1);
        QCOMPARE(_server().frameCount(FrameType::goodbye), 0);
        auto request = _listContacts();
        QTRY_VERIFY(request.isDone());
        QVERIFY(request.succeeded());
    }

    void aDueReconnectFindsItsWorkDone()
    {
        _start();
        _serverDrops();
        QVERIFY(_core().supervisor->isReconnectScheduled());
        auto request = _listContacts(); // reconnects at once
        QTRY_VERIFY(request.isDone());
        QCOMPARE(_device->connects, 1);
        // The reconnect made for the request has also disarmed the timer, so the second that
        // passes below brings no further attempt.
        QVERIFY(!_core().supervisor->isReconnectScheduled());
        _world->fake.clock.advance(1s);
        QTest::qWait(20);
        QCOMPARE(_device->connects, 1);
        QCOMPARE(_server().connectionsOf(_device->uin().toLongLong()).size(), 1);
    }

    // A failure beside the connection (an upload to an unreachable media endpoint) arms a reconnect
    // while the connection holds: when it falls due, the state is connected again.
    void aDueReconnectOverAHeldConnectionSaysConnected()
    {
        _start();
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        // Arms the timer without touching the connection, so the state says reconnecting although
        // the socket is still open.
        _core().supervisor->scheduleReconnect();
        QCOMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        // The due timer found the connection in place and corrected only the state, without
        // opening another.
        QCOMPARE(_device->connects, 0);
        QCOMPARE(_server().connectionsOf(_device->uin().toLongLong()).size(), 1);
    }

    void disposeCancelsTheScheduledReconnectAndSaysGoodbye()
    {
        _start();
        _serverDrops();
        QVERIFY(_core().supervisor->isReconnectScheduled());
        _device->dispose();
        _world->fake.clock.advance(60s);
        QTest::qWait(20);
        QCOMPARE(_device->connects, 0);

        // The first device had already lost its connection, so a goodbye can be seen only from
        // another device that is still connected.
        auto second = _world->network.chatDevice(_world->network.createAccount(QStringLiteral("Other")));
        second->attachOnly();
        // Counted before the disposal, so that just the goodbye it causes is measured.
        const int goodbyes = _server().frameCount(FrameType::goodbye);
        second->dispose();
        QTRY_COMPARE(_server().frameCount(FrameType::goodbye), goodbyes + 1);
        // Ending the service from this side is not reported to the shell as a lost login.
        QCOMPARE(second->invalidations.size(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
