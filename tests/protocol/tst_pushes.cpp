/*
 * Connects a client to a local development server and checks how frames the server sends unasked
 * come out of the client's event streams. The init and cleanup methods give each case its own
 * server, client and connection; a case subscribes its listeners first, sends a frame from the
 * server side and then compares what the listeners collected. Where the outcome is an error or
 * nothing at all, a marker ping follows the frame: frames are handled in order, so its pong shows
 * that the frame before it has been dealt with. Broken frames must reach listeners as errors while
 * the connection stays open.
 */
#include "WireFixtures.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "protocol/FrameType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvValue.h"
#include "server/DevServer.h"
#include "server/PushEncoder.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QRegularExpression>
#include <QTest>

#include <vector>

using devserver::DevServer;
using devserver::PushEncoder;
using devserver::ServerConnection;

using namespace WireFixtures;

namespace {

// The records hold ids as signed numbers and the wire holds them unsigned, so the cast keeps the
// bits and changes just the type.
QByteArray id(qint64 value)
{
    return TlvValue::uint64(quint64(value));
}

// What one listener of a push feed received.
template<typename T>
struct Listener
{
    // Both callbacks keep this pointer, so a listener has to stay at the address where it was
    // built; a copy or a move would leave them writing to the old object.
    explicit Listener(const EventStream<T> &stream)
        : subscription(stream.subscribe([this](const T &event) { events.push_back(event); },
                                        [this](std::exception_ptr error) { errors << describeException(error); }))
    {
    }
    std::vector<T> events;
    QStringList errors;
    // Declared last on purpose: the two lists exist before a callback can run, and the
    // subscription is destroyed before the lists it writes to.
    Subscription subscription;
};

// Related fields get different values, such as conversation 7 against forward source 8 and sender
// 100200 against forward author 300, so that a decoder mixing up two tags fails the comparison.
IncomingMessage fullMessage()
{
    IncomingMessage m;
    // Larger than 32 bits can hold, so an id cut to four bytes on the way would not compare equal.
    m.messageId = 9'000'000'001;
    m.seq = 42;
    m.conversationId = 7;
    m.senderUin = 100'200;
    m.createdAt = at(1'700'000'000'000);
    m.contentType = 1;
    // The check mark takes three bytes in UTF-8, so this text is 9 characters but 11 bytes; a
    // length counted in characters would cut it short.
    m.text = QStringLiteral("caption ✓");
    m.mediaRef = QStringLiteral("media/abc");
    m.replyTo = 41;
    m.forwardFromMessageId = 5;
    m.forwardAuthorUin = 300;
    m.forwardSourceConversationId = 8;
    m.forwardSourceConversationType = 2;
    m.forwardSourceConversationTitle = QStringLiteral("News");
    m.editVersion = 3;
    m.editedAt = at(1'700'000'100'000);
    // The explicit length of 3 is needed because the data starts with a zero byte, at which the
    // constructor would otherwise stop and leave the array empty.
    m.ciphertext = QByteArray("\x00\x01\xff", 3);
    m.senderDeviceId = QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    m.x3dhHeader = QByteArrayLiteral("header");
    // Both emoji lie outside the basic plane, so they are surrogate pairs in a QString and four
    // bytes each in UTF-8.
    m.reactions = {{100'200, QStringLiteral("👍")}, {300, QStringLiteral("🔥")}};
    m.conversationType = 1;
    m.conversationTitle = QStringLiteral("Team");
    m.linkPreviewUrl = QStringLiteral("https://example.org/a");
    m.linkPreviewTitle = QStringLiteral("A");
    m.linkPreviewDescription = QStringLiteral("About A");
    m.linkPreviewSiteName = QStringLiteral("Example");
    m.linkPreviewImageRef = QStringLiteral("media/preview");
    return m;
}

} // namespace

// Qt Test runs init and cleanup around each test function and, for a data-driven one, around each
// row, so no case sees subscriptions or frames of another.
class TestPushes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> _server;
    std::shared_ptr<TalvoProtocolClient> _client;
    // Borrowed from the server and valid between init and cleanup; cleanup does not clear it, and
    // the next init replaces it.
    ServerConnection *_connection = nullptr;

    // Sends a push and checks that two listeners each get exactly the expected record.
    template<typename T>
    void _expectDelivered(const EventStream<T> &stream, quint8 type, const QByteArray &payload, const T &expected)
    {
        // Both listeners subscribe before the frame goes out, since a push that arrives earlier
        // would have nobody to receive it.
        Listener<T> first(stream);
        Listener<T> second(stream);
        _connection->sendFrame(type, payload);
        // Waits on the listener that subscribed second and then checks the first without waiting,
        // so both must have been served by then. A failing macro returns from this helper alone:
        // the calling test goes on with its next push but is still recorded as failed.
        QTRY_COMPARE(int(second.events.size()), 1);
        QCOMPARE(int(first.events.size()), 1);
        // All push types share this line, so the message names the type to show which record went
        // wrong.
        QVERIFY2(first.events.front() == expected, qPrintable(QStringLiteral("push type %1").arg(type)));
        QVERIFY(second.events.front() == expected);
        QCOMPARE(first.errors, QStringList());
    }

    // Sends a push that breaks its record and checks that the listener gets one error event.
    template<typename T>
    QString _expectError(const EventStream<T> &stream, quint8 type, const QByteArray &payload)
    {
        // Returns the error text so that the caller can compare it. The counts are checked after
        // the pong, when the frame has been handled, which is what makes "no event and exactly one
        // error" a final result and not just an early look.
        Listener<T> listener(stream);
        _connection->sendFrame(type, payload);
        const QByteArray marker = _connection->sendMarkerPing();
        // The macro returns without a value when it fails, which does not compile in a function
        // returning QString. The lambda gives it a void function to leave; after a failure the
        // code below still runs.
        [&] { QTRY_VERIFY(_connection->hasPong(marker)); }();
        [&] {
            QCOMPARE(int(listener.events.size()), 0);
            QCOMPARE(listener.errors.size(), 1);
        }();
        // Unlike an index, value(0) is allowed on an empty list and gives an empty text, so a
        // missing error ends as a failed comparison and not as a crash.
        return listener.errors.value(0);
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<DevServer>();
        // The server has to listen before its endpoint is used, and lastConnection is read after
        // the connect has completed. If listening fails, Qt Test skips the test function.
        QVERIFY(_server->listen());
        _client = TestAsync::run(TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration()));
        _connection = _server->lastConnection();
    }

    void cleanup()
    {
        // The check covers an init that ended before a client existed. The client is closed and
        // released while the server is still there, so the order of these steps matters.
        if (_client) {
            TestAsync::run(_client->close(false));
        }
        _client.reset();
        _server.reset();
    }

    // Encodes each record, pushes it and expects an equal record back. Several encoders take
    // values besides the record, such as the 300 for an edit; they go into the frame without
    // having a field in the event, and must not disturb the rest.
    void deliversEveryPushToEveryListener()
    {
        const IncomingMessage message = fullMessage();
        _expectDelivered(_client->onNewMessage(), FrameType::newMessage, PushEncoder::newMessage(message), message);

        const ReadReceiptEvent receipt{7, 40, 100'200};
        _expectDelivered(_client->onReadReceipt(), FrameType::readReceipt, PushEncoder::readReceipt(receipt), receipt);

        const TypingEvent typing{7, 300, true};
        _expectDelivered(_client->onTyping(), FrameType::typing, PushEncoder::typing(typing), typing);

        const PresenceEvent presence{300, false, at(1'699'999'000'000)};
        _expectDelivered(_client->onPresence(), FrameType::presence, PushEncoder::presence(presence), presence);

        const EditMessageEvent edit{7, 9'000'000'001, QStringLiteral("fixed"), 4, at(1'700'000'200'000),
                                    QStringLiteral("https://example.org"), QStringLiteral("T"), QStringLiteral("D"),
                                    QStringLiteral("S"), QStringLiteral("media/i")};
        _expectDelivered(_client->onEdit(), FrameType::edit, PushEncoder::edit(edit, 300), edit);

        const ReactionEvent reaction{7, 9'000'000'001, 300, QStringLiteral("❤"), true, at(1'700'000'300'000)};
        _expectDelivered(_client->onReaction(), FrameType::reaction, PushEncoder::reaction(reaction), reaction);

        const StateEvent state{12, 7, 2, 300, 1, QStringLiteral("Channel"), QStringLiteral("media/avatar"), false};
        _expectDelivered(_client->onStateEvent(), FrameType::stateEvent, PushEncoder::state(state, 100'200, at(1'700'000'400'000)), state);

        const ProfileNotifyEvent profile{300, QStringLiteral("Ann"), QStringLiteral("ann"), QStringLiteral("media/ann")};
        _expectDelivered(_client->onProfileNotify(), FrameType::profileNotify, PushEncoder::profileNotify(profile), profile);

        // The ids are not in ascending order and the first needs more than 32 bits, so both the
        // order and the full width have to survive.
        const DeleteMessagesEvent deletion{7, {9'000'000'001, 12, 13}};
        _expectDelivered(_client->onDelete(), FrameType::deleteMessages,
                         PushEncoder::deleteMessages(deletion, 300, at(1'700'000'500'000), 1), deletion);

        const PrekeyLowEvent prekeys{QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")};
        _expectDelivered(_client->onPrekeyLow(), FrameType::prekeyLow, PushEncoder::prekeyLow(prekeys, 3, 20), prekeys);

        // The three times differ, with the update 600 seconds and the due date 100,000 seconds
        // after creation, so exchanged time tags would be noticed.
        const TaskConversationInfo task{70, 7, QStringLiteral("Ship it"), 100'200, 300, 2, at(1'700'000'000'000),
                                        at(1'700'000'600'000), QStringLiteral("Before Friday"), at(1'700'100'000'000), 41};
        _expectDelivered(_client->onTaskNotify(), FrameType::taskNotify, PushEncoder::task(task), task);

        // One server has a user name and password and the other has neither; the missing ones must
        // come back as absent, not as empty texts.
        const CallEvent call{QStringLiteral("call-1"), 7, 300, CallMediaType::video, 3, 300, at(1'700'000'700'000),
                             {{QStringLiteral("turns:turn.example.org:5349"), QStringLiteral("u"), QStringLiteral("p")},
                              {QStringLiteral("stun:stun.example.org"), std::nullopt, std::nullopt}}};
        _expectDelivered(_client->onCallEvent(), FrameType::callEvent, PushEncoder::callEvent(call), call);

        // The last value is a present 0. It must not be confused with the absent index that the
        // next test sends.
        const CallSignalEvent signal{QStringLiteral("call-1"), 7, CallSignalType::iceCandidate, 300, std::nullopt, QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"),
                                     QStringLiteral("0"), 0};
        _expectDelivered(_client->onCallSignal(), FrameType::callSignal, PushEncoder::callSignal(signal, at(1'700'000'800'000)), signal);

        const GroupCallStateEvent room{QStringLiteral("room-1"), 9, 1, 300, at(1'700'000'900'000), QStringLiteral("Stand-up"), 4, 300};
        _expectDelivered(_client->onGroupCallState(), FrameType::groupCallState, PushEncoder::groupCallState(room), room);

        const GroupCallParticipantEvent joined{QStringLiteral("room-1"), 9, 1, 100'200, 100'200, at(1'700'001'000'000), 5};
        _expectDelivered(_client->onGroupCallParticipant(), FrameType::groupCallParticipant,
                         PushEncoder::groupCallParticipant(joined), joined);
        QVERIFY(_client->isOpen());
    }

    void fillsDefaultsForAbsentOptionalFields()
    {
        IncomingMessage minimal;
        minimal.messageId = 1;
        minimal.seq = 2;
        minimal.conversationId = 3;
        minimal.senderUin = 4;
        minimal.createdAt = at(5);
        // Written tag by tag instead of through the encoder, so that the payload holds the five
        // required tags and nothing else.
        const QByteArray onlyRequired = tlvEncode({{1, id(1)}, {2, id(2)}, {3, id(3)}, {4, id(4)}, {5, TlvValue::time(at(5))}});
        _expectDelivered(_client->onNewMessage(), FrameType::newMessage, onlyRequired, minimal);

        // The time must come back as absent, not as the start of 1970.
        const PresenceEvent presence{300, true, std::nullopt};
        _expectDelivered(_client->onPresence(), FrameType::presence, PushEncoder::presence(presence), presence); // sent as 0

        // Tag 2 becomes the 11 and tag 5 the 7 of the expected event. Tags 1 and 3 are filled in
        // but have no counterpart in it.
        const QByteArray stateWithoutDetails = tlvEncode({{1, id(300)}, {2, TlvValue::uint16(11)}, {3, TlvValue::time(at(1))}, {5, id(7)}});
        _expectDelivered(_client->onStateEvent(), FrameType::stateEvent, stateWithoutDetails, StateEvent{11, 7});

        // A deletion that lists no message is still delivered as an event, with an empty list.
        const DeleteMessagesEvent noIds{7, {}};
        _expectDelivered(_client->onDelete(), FrameType::deleteMessages, PushEncoder::deleteMessages(noIds, 300, at(1), 0), noIds);

        const CallEvent noServers{QStringLiteral("c"), 7, 300, CallMediaType::voice, 2, 300, at(1), {}};
        _expectDelivered(_client->onCallEvent(), FrameType::callEvent, PushEncoder::callEvent(noServers), noServers);

        const CallSignalEvent withoutIndex{QStringLiteral("c"), 7, CallSignalType::offer, 300, QStringLiteral("v=0"), std::nullopt, std::nullopt, std::nullopt};
        _expectDelivered(_client->onCallSignal(), FrameType::callSignal, PushEncoder::callSignal(withoutIndex, at(1)), withoutIndex);
    }

    void keepsTheReactionsBeforeACutOffOne()
    {
        // Two whole reactions are followed by a third that announces 0x20, or 32, bytes but has
        // two. The client keeps the first two and delivers the message, whereas a complete
        // reaction lacking a tag makes the message fail, as the first row of the next test shows.
        const QByteArray reactions = TlvValue::encodeEmbeddedList({tlvEncode({{1, id(10)}, {2, TlvValue::string(QStringLiteral("a"))}}),
                                                                   tlvEncode({{1, id(11)}, {2, TlvValue::string(QStringLiteral("b"))}})})
            + QByteArray::fromHex("00000020 0001");
        const QByteArray payload = tlvEncode({{1, id(1)}, {2, id(2)}, {3, id(3)}, {4, id(4)}, {5, TlvValue::time(at(5))}, {16, reactions}});
        Listener<IncomingMessage> listener(_client->onNewMessage());
        _connection->sendFrame(FrameType::newMessage, payload);
        QTRY_COMPARE(int(listener.events.size()), 1);
        QCOMPARE(listener.events.front().reactions,
                 (QList<MessageReactionEntry>{{10, QStringLiteral("a")}, {11, QStringLiteral("b")}}));
    }

    void reportsABrokenPushToItsListenersOnly_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("error");
        // Encoded records can simply be joined, so a row can append its faulty tag to this valid
        // start.
        const QByteArray required = tlvEncode({{1, id(1)}, {2, id(2)}, {3, id(3)}, {4, id(4)}, {5, TlvValue::time(at(5))}});
        // The message itself has a tag 2; the missing one belongs to the reaction inside the list.
        QTest::newRow("reaction without emoji")
            << int(FrameType::newMessage)
            << required + tlvEncode({{16, TlvValue::encodeEmbeddedList({tlvEncode({{1, id(10)}})})}})
            << "Server response is missing required tag 2.";
        QTest::newRow("delete without scope")
            << int(FrameType::deleteMessages)
            << tlvEncode({{1, id(7)}, {2, id(1)}, {3, id(300)}, {4, TlvValue::time(at(1))}})
            << "Server response is missing required tag 5.";
        // Twelve bytes are one id of eight and half of another; the list is refused and not
        // rounded down to one id.
        QTest::newRow("delete with a ragged id list")
            << int(FrameType::deleteMessages)
            << tlvEncode({{1, id(7)}, {2, QByteArray(12, 0)}, {3, id(300)}, {4, TlvValue::time(at(1))}, {5, TlvValue::uint8(0)}})
            << "Server returned an invalid uint64 list payload.";
        // A device id travels as 16 bytes, so 15 is one too few.
        QTest::newRow("short device id") << int(FrameType::prekeyLow)
                                         << tlvEncode({{1, QByteArray(15, 1)}, {2, TlvValue::uint32(1)}, {3, TlvValue::uint32(2)}})
                                         << "Server returned an invalid UUID payload.";
        QTest::newRow("short number") << int(FrameType::readReceipt)
                                      << tlvEncode({{1, id(7)}, {2, QByteArray(7, 0)}, {3, id(1)}})
                                      << "Malformed 64-bit value: expected 8 bytes, got 7.";
        // Tag 1 announces nine bytes and one follows, so the payload already fails while it is
        // split into tags.
        QTest::newRow("undecodable") << int(FrameType::typing) << QByteArray::fromHex("0001 00000009 00") << "TLV value exceeds payload bounds";
        // Tag 5 is left out too, but it is the optional assignee, so tag 9 is the one reported.
        QTest::newRow("task without creation time")
            << int(FrameType::taskNotify)
            << tlvEncode({{1, id(70)}, {2, id(7)}, {3, TlvValue::string(QStringLiteral("T"))}, {4, id(1)}, {6, TlvValue::uint8(0)}, {10, TlvValue::time(at(1))}})
            << "Server response is missing required tag 9.";
    }

    void reportsABrokenPushToItsListenersOnly()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        // In the typing row this listener shares the feed with the broken push and gets its error
        // as well, so the end of the test counts events and leaves its errors aside.
        Listener<TypingEvent> bystander(_client->onTyping());
        QString reported;
        // Each feed has its own event type, so the helper must be chosen at compile time; a row
        // for another push type needs a case here.
        switch (type) {
        case FrameType::newMessage: reported = _expectError(_client->onNewMessage(), quint8(type), payload); break;
        case FrameType::deleteMessages: reported = _expectError(_client->onDelete(), quint8(type), payload); break;
        case FrameType::prekeyLow: reported = _expectError(_client->onPrekeyLow(), quint8(type), payload); break;
        case FrameType::readReceipt: reported = _expectError(_client->onReadReceipt(), quint8(type), payload); break;
        case FrameType::typing: reported = _expectError(_client->onTyping(), quint8(type), payload); break;
        case FrameType::taskNotify: reported = _expectError(_client->onTaskNotify(), quint8(type), payload); break;
        default: QFAIL("unhandled push type");
        }
        QCOMPARE(reported, error);
        // The connection and the other feeds carry on.
        QVERIFY(_client->isOpen());
        _connection->sendFrame(FrameType::typing, PushEncoder::typing({7, 300, true}));
        QTRY_COMPARE(int(bystander.events.size()), 1);
    }

    void logsABrokenCallSignalOnceAndGoesOn()
    {
        Listener<CallSignalEvent> listener(_client->onCallSignal());
        // A disabled category would swallow the warning, and the test would then fail because the
        // message announced to ignoreMessage never came. The accessor returns a const reference,
        // hence the cast.
        const_cast<QLoggingCategory &>(logCall()).setEnabled(QtWarningMsg, true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^callSignal dispatch error=Server response is missing required tag 5\\.$")));
        // Ends after tag 4, which leaves tag 5 as the missing one.
        _connection->sendFrame(FrameType::callSignal, tlvEncode({{1, TlvValue::string(QStringLiteral("c"))}, {2, id(7)}, {3, TlvValue::uint8(1)}, {4, id(3)}}));
        const CallSignalEvent valid{QStringLiteral("c"), 7, CallSignalType::answer, 3, QStringLiteral("v=0"), std::nullopt, std::nullopt, std::nullopt};
        _connection->sendFrame(FrameType::callSignal, PushEncoder::callSignal(valid, at(1)));
        // The valid signal was sent second, so once it is here the broken one has been handled and
        // its error can be compared without waiting.
        QTRY_COMPARE(int(listener.events.size()), 1);
        QCOMPARE(listener.errors, QStringList{QStringLiteral("Server response is missing required tag 5.")});
        QVERIFY(listener.events.front() == valid);
    }

    void dropsTheUnusedPushWithoutTakingItForAReply()
    {
        // A request whose reply type would be 130 never receives the push of that type.
        _server->scriptSilence(129);
        auto waiting = _client->request(129, {});
        // The push must find the request already pending, so this waits until the server has seen
        // the request.
        QTRY_COMPARE(_server->frameCount(129), 1);
        _connection->sendFrame(FrameType::ignoredPush, tlvEncode({{1, id(1)}}));
        const QByteArray marker = _connection->sendMarkerPing();
        QTRY_VERIFY(_connection->hasPong(marker));
        // The pong proves that the client has processed the push, so a request still waiting now
        // was not completed by it.
        QVERIFY(!waiting.isReady());
        TestAsync::run(_client->close());
        try {
            TestAsync::run(std::move(waiting));
            QFAIL("the push was taken for a reply");
        } catch (const TalvoProtocolException &e) {
            // The close ends the pending request with this message, which shows that the request
            // was still open until then.
            QCOMPARE(e.message(), QStringLiteral("Connection closed."));
        }
    }
};

// The include after this line is needed because a class with Q_OBJECT is defined in a source file
// and not in a header.
TALVO_TEST_GUILESS_MAIN(TestPushes)
#include "tst_pushes.moc"
