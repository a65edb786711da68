/*
 * Sends requests through the chat service's single queue and checks their order, their retries and
 * what each kind of failure does to the session. A request waits until the one before has ended,
 * whether that succeeded or failed. Failures fall into three groups: recoverable ones lead to a
 * reconnect and one retry, session-ending ones disconnect the service and refuse what follows, and
 * the rest go back to the caller alone. Server scripts stay in force until cleared, so a retry
 * meets the same answer unless a test clears them first. Reply timeouts follow the fake clock.
 */
#include "chat/ChatCore.h"
#include "chat/ConnectionFailures.h"
#include "net/SocketException.h"
#include "net/TimeoutException.h"
#include "platform/StateError.h"
#include "protocol/ContactRequests.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "protocol/TaskRequests.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// Builds the exception for one table row. The code is used only for protocol errors, where a
// negative value stands for none: -1 gives an error without a code, 12 gives one with code 12.
std::exception_ptr failureOfKind(const QString &kind, int code, const QString &message)
{
    if (kind == QLatin1String("socket")) {
        return std::make_exception_ptr(SocketException(message));
    }
    if (kind == QLatin1String("timeout")) {
        return std::make_exception_ptr(TimeoutException(message, 15s));
    }
    if (kind == QLatin1String("state")) {
        return std::make_exception_ptr(StateError(message));
    }
    return std::make_exception_ptr(
        TalvoProtocolException(message, code >= 0 ? std::optional<int>(code) : std::nullopt));
}

} // namespace

// The one queue of the chat service's requests, against the development server.
class TestRequestQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;

    devserver::DevServer &_server() { return _world->network.server(); }
    RequestQueue &_queue() { return *_device->chat().core().queue; }

    PendingTask<QList<ContactInfo>> _listContacts()
    {
        const RequestQueue::Action<QList<ContactInfo>> list = [](ClientPtr client) {
            return ContactRequests::listContacts(*client);
        };
        // The queue has taken the request by the time this returns, so the order in which the
        // helpers are called is the order in the queue.
        return PendingTask<QList<ContactInfo>>(_queue().run(list));
    }

    PendingTask<QList<TaskConversationInfo>> _listTasks()
    {
        const RequestQueue::Action<QList<TaskConversationInfo>> list = [](ClientPtr client) {
            return TaskRequests::listTasks(*client);
        };
        return PendingTask<QList<TaskConversationInfo>>(_queue().run(list));
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->newChatDevice();
        // Opens the first connection, which connects does not count; a value of 0 in the tests
        // means that no reconnect took place.
        _device->attachOnly();
    }

    void cleanup()
    {
        _device.reset();
        _world.reset();
    }

    void failuresAreSorted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The two verdicts are separate columns because a failure may be neither of them, as a
        // plain refusal is. No row expects both.
        QTest::addColumn<bool>("recoverable");
        QTest::addColumn<bool>("sessionEnding");
        QTest::newRow("socket error") << "socket" << -1 << "Connection reset by peer" << true << false;
        QTest::newRow("time-out") << "timeout" << -1 << "Connection to host timed out" << true << false;
        QTest::newRow("cut off by a close") << "protocol" << -1 << "Connection closed." << true << false;
        QTest::newRow("ended by the server") << "protocol" << -1 << "Server closed the connection." << true << false;
        QTest::newRow("no reply") << "protocol" << -1 << "Server response timed out." << true << false;
        // The same code 12 appears below with another text and is not recoverable there, so here
        // it is the text that decides. A session-ending code outweighs the text, as the next row
        // shows with 21.
        QTest::newRow("code 12 with a close") << "protocol" << 12 << "Connection closed" << true << false;
        QTest::newRow("code 21 with a close") << "protocol" << 21 << "Connection closed" << false << true;
        // The text is compared with regard to case, so a lower-case first letter is enough to make
        // the failure unrecoverable.
        QTest::newRow("other case") << "protocol" << -1 << "connection closed" << false << false;
        QTest::newRow("permission denied") << "protocol" << 12 << "Permission denied." << false << false;
        QTest::newRow("code 3") << "protocol" << 3 << "Not signed in." << false << true;
        QTest::newRow("code 4") << "protocol" << 4 << "Refresh token invalid." << false << true;
        QTest::newRow("code 5 (revoked)") << "protocol" << 5 << "Device revoked." << false << true;
        QTest::newRow("code 22") << "protocol" << 22 << "Invite PIN required." << false << true;
        // The text alone is not enough: the same words in a StateError do not count as a lost
        // connection.
        QTest::newRow("state error") << "state" << -1 << "Connection closed" << false << false;
    }

    void failuresAreSorted()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, message);
        const std::exception_ptr error = failureOfKind(kind, code, message);
        QTEST(ConnectionFailures::isRecoverable(error), "recoverable");
        QTEST(ConnectionFailures::isSessionEnding(error), "sessionEnding");
    }

    void requestsKeepTheirOrderAfterAFailure()
    {
        _server().scriptError(RequestType::listContacts, FrameType::error, 12, QStringLiteral("Permission denied."));
        QList<int> finished;
        // All three are started without waiting in between. Because the queue keeps their order,
        // the third being done means that the other two are done as well.
        auto first = _listContacts();
        auto second = _listTasks();
        auto third = _listContacts();
        QTRY_VERIFY(third.isDone());
        QVERIFY(second.succeeded());
        QCOMPARE(first.errorCode(), 12);
        // The script still applies, so the third request is refused like the first, while the one
        // between them is answered normally.
        QCOMPARE(third.errorCode(), 12);
        // Two frames for two requests: a refusal is not sent again.
        QCOMPARE(_server().frameCount(RequestType::listContacts), 2);
        QCOMPARE(_server().frameCount(RequestType::listTasks), 1);
        // No reconnect for a refusal: the same connection served all three.
        QCOMPARE(_device->connects, 0);
        QCOMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
    }

    void aMalformedReplyFailsOnlyItsRequest()
    {
        // The length 7 is given because the data begins with zero bytes, at which a plain C string
        // would end: four escaped bytes and three letters. The literal is split before "abc"
        // because those letters are hexadecimal digits and would otherwise be read as part of the
        // escape.
        _server().scriptReply(RequestType::listContacts, RequestType::replyTo(RequestType::listContacts),
                              {{3,
                                QByteArray("\x00\x00\x00\x03"
                                           "abc",
                                           7)}});
        auto malformed = _listContacts();
        auto next = _listTasks();
        // The second request is answered on the same connection, so the bad reply did not upset
        // the reading of what came after it.
        QTRY_VERIFY(next.isDone());
        QVERIFY(malformed.isDone());
        QVERIFY(!malformed.succeeded());
        QVERIFY(next.succeeded());
        QCOMPARE(_device->connects, 0);
        QCOMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
    }

    void aRequestWaitsForTheOneBefore()
    {
        _server().scriptSilence(RequestType::listContacts);
        auto first = _listContacts();
        auto second = _listTasks();
        QTRY_COMPARE(_server().frameCount(RequestType::listContacts), 1);
        // The fake clock stands still during this wait, so the first request cannot time out and
        // the second has no reason to be sent.
        QTest::qWait(50);
        QCOMPARE(_server().frameCount(RequestType::listTasks), 0);
        QVERIFY(!second.isDone());
        // Cleared before the time-out, so that the retry of the first request is answered and the
        // queue can move on.
        _server().clearScripts();
        _world->fake.clock.advance(TalvoProtocolClient::replyWait); // the first one's time runs out
        QTRY_VERIFY(second.isDone());
        QVERIFY(second.succeeded());
        // The order holds even across the retry: the second request finished only after the first
        // had ended.
        QVERIFY(first.isDone());
    }

    void aTimedOutRequestIsRetriedOnceAfterAReconnect_data()
    {
        QTest::addColumn<bool>("retryTimesOutToo");
        QTest::newRow("retry answered") << false;
        QTest::newRow("retry times out") << true;
    }

    void aTimedOutRequestIsRetriedOnceAfterAReconnect()
    {
        QFETCH(bool, retryTimesOutToo);
        _server().scriptSilence(RequestType::listContacts);
        auto request = _listContacts();
        QTRY_COMPARE(_server().frameCount(RequestType::listContacts), 1);
        // Must happen before the clock moves, since the time-out sends the retry at once. In the
        // other row the silence stays and the retry meets it too.
        if (!retryTimesOutToo) {
            _server().clearScripts();
        }
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        // The retry, on the one new connection (the reconnect's own sync may list the contacts after it).
        QTRY_VERIFY(_server().frameCount(RequestType::listContacts) >= 2);
        QCOMPARE(_device->connects, 1);
        if (retryTimesOutToo) {
            // The retry has a reply wait of its own, so the clock must move a second time before
            // the request can end.
            _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        }
        QTRY_VERIFY(request.isDone());
        QCOMPARE(request.succeeded(), !retryTimesOutToo);
        if (retryTimesOutToo) {
            // After the one retry the caller gets the plain time-out error instead of another
            // attempt.
            QCOMPARE(request.errorText(), QStringLiteral("Server response timed out."));
        }
        // Running out of time twice is still a connection failure and does not cost the user the
        // login.
        QCOMPARE(_device->invalidations.size(), 0);
    }

    void codeFourEndsTheSessionOnce()
    {
        _server().scriptError(RequestType::listContacts, FrameType::error, 4, QStringLiteral("Refresh token invalid."));
        auto first = _listContacts();
        // Queued before the first is answered, so it is waiting when the session ends and shows
        // what happens to requests left in the queue.
        auto second = _listContacts();
        QTRY_VERIFY(second.isDone());
        QCOMPARE(first.errorCode(), 4);
        QCOMPARE(first.errorText(), QStringLiteral("Refresh token invalid."));
        // Two requests were affected, but the shell is told once, with the code the server gave.
        QCOMPARE(_device->invalidations.size(), 1);
        QCOMPARE(_device->invalidations.first()->code(), 4);
        QCOMPARE(_device->chat().connectionState(), ChatConnectionState::disconnected);

        // Offline from now on: refused without touching the network.
        QCOMPARE(second.errorCode(), 3);
        QCOMPARE(second.errorText(), QStringLiteral("Session is no longer valid."));
        auto later = _listTasks();
        QTRY_VERIFY(later.isDone());
        QCOMPARE(later.errorCode(), 3);
        QCOMPARE(_server().frameCount(RequestType::listContacts), 1);
        QCOMPARE(_server().frameCount(RequestType::listTasks), 0);
        QCOMPARE(_device->invalidations.size(), 1);
        // The connection went without a goodbye.
        QTRY_COMPARE(_server().connections().size(), 0);
        QCOMPARE(_server().frameCount(FrameType::goodbye), 0);
    }

    void framesWithoutReplyNeverFail()
    {
        // Code 3 ends the session, so the event below is sent when the service no longer has a
        // connection to use.
        _server().scriptError(RequestType::listContacts, FrameType::error, 3, QStringLiteral("Not signed in."));
        auto ended = _listContacts();
        QTRY_VERIFY(ended.isDone());
        // An event has no result through which it could report a failure, so without a connection
        // it is dropped quietly, and the test needs only to get past this line.
        _queue().sendEvent([](TalvoProtocolClient &client) { client.sendOneWay(RequestType::readReceipt, {}); });
        QTest::qWait(20);
        // The receipt is not kept for later either: nothing reached the server within the wait.
        QCOMPARE(_server().frameCount(RequestType::readReceipt), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRequestQueue)
#include "tst_requestqueue.moc"
