/*
 * Feeds a PushDispatcher from a real client connection to the test server and watches what its
 * handlers receive. A second account sends the messages, the server pushes them to the client, and
 * the dispatcher starts the matching handler for each. The tests fill in just the handler they
 * need, attach the dispatcher to the client, and detach it before they end where handlers refer to
 * local variables. Failures are observed through captured log lines, since a throwing handler
 * reports to no caller.
 */
#include "chat/ChatCore.h"
#include "protocol/FrameType.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

// Each push starts its own handler; a failing handler or an unreadable push is logged with its
// feed's label and the feed stays followed.
class TestPushDispatcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<ChatTestPeer> _sender;
    // A separate connection for the account of _device. The dispatchers under test are attached to
    // it, while the device lends them its context and its voice engine.
    std::shared_ptr<TalvoProtocolClient> _client;

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        const AuthenticatedClientSession signedIn = _world->network.createAccount(QStringLiteral("Desk"));
        _device = _world->network.chatDevice(signedIn);
        _client = TestAsync::run(_world->network.auth().connectAuthenticated(signedIn.session)).initialClient;
        _sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
    }

    void cleanup()
    {
        // Closing talks to the server inside _world, so it has to finish before anything is torn
        // down; the world goes last.
        TestAsync::run(_client->close());
        _client.reset();
        _sender.reset();
        _device.reset();
        _world.reset();
    }

    void feedsAreFollowedInOrderUnderTheirLabels()
    {
        // The comparison covers order as well as content, so adding, renaming or moving a feed has
        // to be repeated here. The same labels begin the log lines checked below, such as
        // "newMessage handler error=".
        QCOMPARE(PushDispatcher::feedLabels(),
                 (QStringList{"newMessage", "readReceipt", "typing", "presence", "profile", "edit", "reaction",
                              "delete", "stateEvent", "prekeyLow", "callEvent", "callSignal", "groupCallState",
                              "groupCallParticipant", "task"}));
    }

    void aFailingHandlerDoesNotStopTheNextPush()
    {
        QStringList handled;
        PushHandlers handlers;
        handlers.newMessage = [&handled](IncomingMessage message) -> QCoro::Task<> {
            const QString text = message.text.value_or(QString());
            if (text == QLatin1String("first")) {
                // The lambda is a coroutine because of its co_return, so this exception ends up in
                // the returned task and surfaces when the dispatcher awaits it, not at the call
                // itself.
                throw std::runtime_error("cannot store");
            }
            handled.append(text);
            co_return;
        };
        const auto dispatcher = std::make_shared<PushDispatcher>(_device->chat().core().context, handlers);
        dispatcher->attach(_client);

        LogCapture log;
        const qint64 pm = _sender->startPm(_device->uin());
        _sender->sendPlainText(pm, QStringLiteral("first"));
        _sender->sendPlainText(pm, QStringLiteral("second"));
        // "first" threw before it could be appended, so the list holds "second" alone, which
        // proves that the failure did not stop the feed.
        QTRY_COMPARE(handled, QStringList{"second"});
        const QStringList failures = log.linesStartingWith("talvo.chat", "newMessage handler error=");
        QCOMPARE(failures.size(), 1);
        // The log line names the feed, the exception's text and the account, in that order.
        QCOMPARE(failures.first(), QStringLiteral("newMessage handler error=cannot store uin=") + _device->uin());

        // An unreadable push is an error of the feed, which goes on.
        _world->network.server()
            .connectionsOf(_device->uin().toLongLong())
            .last()
            ->sendFrame(FrameType::newMessage, QByteArray("\x00\x01", 2));
        // Sent after the unreadable frame, so its arrival shows that the handler is still being
        // fed.
        _sender->sendPlainText(pm, QStringLiteral("third"));
        QTRY_COMPARE(handled, (QStringList{"second", "third"}));
        // A push that cannot be read is logged as a stream error, apart from the handler error
        // above, because no handler was started for it.
        QCOMPARE(log.linesStartingWith("talvo.chat", "newMessage stream error=").size(), 1);

        dispatcher->detach();
        _sender->sendPlainText(pm, QStringLiteral("fourth"));
        // A push that is not delivered leaves nothing to wait for, so the message gets a fixed
        // time in which it could still arrive.
        QTest::qWait(50);
        QCOMPARE(handled.size(), 2);
    }

    void handlersOfLaterPushesDoNotWaitForEarlierOnes()
    {
        QStringList started;
        // Shared with the handler, which captures the pointer by value, so the gate exists for as
        // long as either side needs it.
        auto gate = std::make_shared<Completer<bool>>();
        PushHandlers handlers;
        handlers.newMessage = [&started, gate](IncomingMessage message) -> QCoro::Task<> {
            started.append(message.text.value_or(QString()));
            // The size is 1 only for the first push, so "slow" stops at the gate, while "quick"
            // makes it 2 and runs through.
            if (started.size() == 1) {
                co_await *gate;
            }
        };
        const auto dispatcher = std::make_shared<PushDispatcher>(_device->chat().core().context, handlers);
        dispatcher->attach(_client);
        const qint64 pm = _sender->startPm(_device->uin());
        _sender->sendPlainText(pm, QStringLiteral("slow"));
        _sender->sendPlainText(pm, QStringLiteral("quick"));
        // The gate is still closed here. If handlers ran one after another, "quick" would never be
        // started and this would time out.
        QTRY_COMPARE(started, (QStringList{"slow", "quick"}));
        // Lets the first handler finish before the test returns, since it refers to the local
        // list.
        gate->complete(true);
        dispatcher->detach();
    }

    void theCallEnginesReportsReachTheirHandler()
    {
        QList<std::optional<VoiceCallTransportSnapshot>> reports;
        PushHandlers handlers;
        handlers.voiceTransport = [&reports](std::optional<VoiceCallTransportSnapshot> report) -> QCoro::Task<> {
            reports.append(report);
            co_return;
        };
        const auto dispatcher = std::make_shared<PushDispatcher>(_device->chat().core().context, handlers);
        dispatcher->attach(_client);
        VoiceCallTransportSnapshot snapshot;
        snapshot.callId = QStringLiteral("call-1");
        snapshot.state = VoiceCallTransportState::connecting;
        // These reports come from the device's voice engine and not over _client; the dispatcher
        // reaches the engine through the context it was given.
        _device->engines().voiceEngine->states.publish(snapshot);
        _device->engines().voiceEngine->states.publish(std::nullopt);
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports.first()->callId, QStringLiteral("call-1"));
        // An empty report is passed on as a value of its own and is not swallowed, so the handler
        // can tell that there is no call state any more.
        QVERIFY(!reports.last());
        dispatcher->detach();
    }
};

TALVO_TEST_GUILESS_MAIN(TestPushDispatcher)
#include "tst_pushdispatcher.moc"
