/*
 * Drives a real server through real client connections, so that signing in, sending, pushing and
 * closing are tested together. For each test init starts a server and creates two accounts, each
 * with a laptop and a phone signed in. A test subscribes to a device's push feed, runs requests to
 * their end with TestAsync::run, and then waits for the pushes, which arrive in their own time. To
 * show that a push did not come, it first calls _settle, since an empty feed proves nothing while
 * something may still be on its way.
 */
#include "account/AuthService.h"
#include "platform/AsyncTask.h"
#include "protocol/AuthRequests.h"
#include "protocol/CallRequests.h"
#include "protocol/ContactRequests.h"
#include "protocol/GroupRequests.h"
#include "protocol/MessagingRequests.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TaskRequests.h"
#include "server/DevServer.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

using namespace devserver;

// Whole request flows over TLS against the development server, between two accounts with two
// devices each: what the asking device is told, and what every other device hears.

namespace {

// What one device heard on a push feed.
template<typename T>
struct Heard
{
    // The handler holds a pointer to this object, so a Heard has to stay where it was built. The
    // order of the members matters as well: the vector exists before the subscription can fill it,
    // and the subscription is destroyed before the vector. Events from before the subscription are
    // not collected, so build it before the request that causes them.
    explicit Heard(const EventStream<T> &stream) : subscription(stream.subscribe([this](const T &e) { events.push_back(e); })) {}
    int count() const { return int(events.size()); }
    std::vector<T> events;
    Subscription subscription;
};

// Runs the task to its end and gives back the refusal, or nothing when the request succeeded, in
// which case its result is dropped. Other kinds of exception are not caught and fail the test, so
// a broken connection is not mistaken for a refusal unless it is reported as this type.
template<typename T>
std::optional<TalvoProtocolException> refusalOf(QCoro::Task<T> task)
{
    try {
        TestAsync::run(std::move(task));
    } catch (const TalvoProtocolException &e) {
        return e;
    }
    return std::nullopt;
}

// The session is kept next to the client because it outlives the connection: _signInAgain needs it
// to come back as the same device.
struct Device
{
    std::shared_ptr<TalvoProtocolClient> client;
    QString deviceId;
    AccountSession session;
};

// How a device's connection ends.
enum class Leaving { goodbye, withoutGoodbye, cutOff };

// Pushes on loopback come at once; the bound only keeps a loaded machine from failing the test.
constexpr int pushPatienceMs = 20000;

struct Account
{
    qint64 uin = 0;
    Device laptop;
    Device phone;
};

} // namespace

class TestRequestFlows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> _server;
    std::optional<AuthService> _auth;
    Account _ann;
    Account _bo;

    // The laptop creates the account, and the phone joins it with the recovery secret from the
    // laptop's session. Both then share one uin but have a device id each, and both stay connected
    // on the client that signing up or recovering has opened.
    Account _newAccount()
    {
        const auto laptop = TestAsync::run(_auth->createAccountAuthenticated(QStringLiteral("Laptop"), std::nullopt, _server->endpoint()));
        const qint64 uin = laptop.session.uin.toLongLong();
        const auto phone = TestAsync::run(_auth->recoverAccountAuthenticated(QStringLiteral("Phone"), *laptop.session.recoverySecret,
                                                                             _server->endpoint(), uin));
        return {uin, {laptop.initialClient, laptop.session.deviceId, laptop.session},
                {phone.initialClient, phone.session.deviceId, phone.session}};
    }

    // The same device on a new connection, as the program signs in when it starts again.
    Device _signInAgain(const Device &device)
    {
        // The old client in the given device is left alone. If it is still open, the device has
        // two connections for a while, which the replacement test makes use of.
        const auto signedIn = TestAsync::run(_auth->connectAuthenticated(device.session));
        return {signedIn.initialClient, device.deviceId, signedIn.session};
    }

    // The first two ways close from the client's side, the third from the server's. The client
    // stays in the device afterwards, so cleanup closes it once more unless the test has put a new
    // one in its place.
    void _leave(Device &device, Leaving leaving)
    {
        switch (leaving) {
        case Leaving::goodbye:
            TestAsync::run(device.client->close());
            break;
        case Leaving::withoutGoodbye:
            TestAsync::run(device.client->close(false));
            break;
        case Leaving::cutOff:
            for (ServerConnection *connection : _server->connections()) {
                // Connections that have not signed in have no identity and are passed over. The
                // loop does not stop at the first match, so a device with two connections would
                // lose both.
                if (connection->identity() && connection->identity()->deviceId == device.deviceId) {
                    connection->drop();
                }
            }
            break;
        }
    }

    // The contact as the owner's contact list shows it.
    ContactInfo _listedContact(const Account &owner, qint64 uin)
    {
        for (const ContactInfo &contact : TestAsync::run(ContactRequests::listContacts(*owner.laptop.client))) {
            if (contact.uin == uin) {
                return contact;
            }
        }
        return {};
    }

    // Waits until every connection has handled all that the server sent it so far.
    void _settle()
    {
        for (ServerConnection *connection : _server->connections()) {
            // The ping is sent behind the pushes already on that connection, and a connection
            // keeps its order, so the pong shows that the client has got past them. A failed wait
            // returns from this helper alone: the failure is recorded, but the calling test runs
            // on.
            const QByteArray marker = connection->sendMarkerPing();
            QTRY_VERIFY(connection->hasPong(marker));
        }
    }

    qint64 _privateConversation()
    {
        return TestAsync::run(ContactRequests::startPm(*_ann.laptop.client, _bo.uin)).conversationId;
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<DevServer>();
        // The server has to listen before the accounts are made, because its endpoint is what they
        // connect to.
        QVERIFY(_server->listen());
        _auth.emplace(TestTls::clientConfiguration());
        _ann = _newAccount();
        _bo = _newAccount();
        // The phone must have come in as a device of its own. With a shared device id, the tests
        // that tell the two apart would mean nothing.
        QVERIFY(_ann.laptop.deviceId != _ann.phone.deviceId);
    }

    // Clients are closed while the server still runs, so that each can end its connection in the
    // ordinary way. Clearing the accounts then lets go of the clients before the auth service and
    // the server are destroyed. A client is null if the accounts were never made.
    void cleanup()
    {
        for (Account *account : {&_ann, &_bo}) {
            for (Device *device : {&account->laptop, &account->phone}) {
                if (device->client) {
                    TestAsync::run(device->client->close());
                }
            }
            *account = {};
        }
        _auth.reset();
        _server.reset();
    }

    void sendsAPrivateMessageToEveryOtherDevice()
    {
        // All four feeds are opened before the message is sent, the sender's own included, since
        // that one has to stay empty.
        Heard<IncomingMessage> annLaptop(_ann.laptop.client->onNewMessage());
        Heard<IncomingMessage> annPhone(_ann.phone.client->onNewMessage());
        Heard<IncomingMessage> boLaptop(_bo.laptop.client->onNewMessage());
        Heard<IncomingMessage> boPhone(_bo.phone.client->onNewMessage());

        const qint64 conversation = _privateConversation();
        SendMessageOptions hello;
        hello.text = QStringLiteral("hello Bo");
        hello.clientMessageId = QStringLiteral("c-1");
        const auto sent = TestAsync::run(MessagingRequests::sendMessage(*_ann.laptop.client, conversation, hello));
        QCOMPARE(sent.seq, 1);
        QTRY_COMPARE(boPhone.count(), 1);
        QTRY_COMPARE(boLaptop.count(), 1);
        QTRY_COMPARE(annPhone.count(), 1);
        // The reference points into the vector and would not survive another event being added, so
        // it is read before the message is sent again.
        const IncomingMessage &received = boPhone.events.front();
        QCOMPARE(received.messageId, sent.messageId);
        QCOMPARE(received.senderUin, _ann.uin);
        QCOMPARE(received.text, hello.text);
        QCOMPARE(received.conversationType, std::optional<int>(0));

        // Sent again (say, after a lost reply): the first result, nothing stored or pushed twice.
        QCOMPARE(TestAsync::run(MessagingRequests::sendMessage(*_ann.laptop.client, conversation, hello)), sent);
        // The counts after this must not have grown. Checked without the wait, they would also
        // pass if a second push were merely late.
        _settle();
        QCOMPARE(annLaptop.count(), 0);
        QCOMPARE(boPhone.count(), 1);

        Heard<ReadReceiptEvent> receipts(_ann.laptop.client->onReadReceipt());
        // This request has no reply to wait for. The receipt arriving on Ann's laptop is the only
        // sign that the server has handled it, so that feed is opened first.
        MessagingRequests::sendReadReceipt(*_bo.phone.client, conversation, 1);
        QTRY_COMPARE(receipts.count(), 1);
        QCOMPARE(receipts.events.front().readerUin, _bo.uin);

        const auto page = TestAsync::run(MessagingRequests::fetchHistory(*_bo.laptop.client, conversation));
        QCOMPARE(page.messages.size(), 1);
        QCOMPARE(page.messages.front().text, hello.text);
        QCOMPARE(page.hasMore, false);

        // In Bo's list the private conversation is named by the other side, so the peer is Ann
        // although she was the one who started it.
        const auto roster = TestAsync::run(ContactRequests::listConversations(*_bo.phone.client));
        QCOMPARE(roster.size(), 1);
        QCOMPARE(roster.front().peerUin, std::optional<qint64>(_ann.uin));
    }

    void refusesRequestsBeforeSignIn()
    {
        // Connects without signing in. The id 1000 need not exist: the answer is that the caller
        // is not signed in, and not that the conversation is unknown.
        auto anonymous = TestAsync::run(TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration()));
        const auto refused = refusalOf(MessagingRequests::fetchHistory(*anonymous, 1000));
        QVERIFY(refused);
        QCOMPARE(refused->code(), std::optional<int>(3));
        QCOMPARE(refused->message(), QStringLiteral("Not signed in."));
        MessagingRequests::sendTypingStart(*anonymous, 1000); // one way: ignored, never answered
        QVERIFY(anonymous->isOpen());
        // A signed-in device is still served after the refusal, so the sign-in check concerns the
        // one connection and not the server as a whole.
        QVERIFY(!refusalOf(ContactRequests::lookupUser(*_ann.laptop.client, _bo.uin)));
        TestAsync::run(anonymous->close());
    }

    // Ann creates the group and is its owner, Bo a plain member. He may neither remove her nor
    // raise his own role, and both attempts end with code 12. The same role change then succeeds
    // when Ann's phone asks for it, which shows that the request itself was valid.
    void refusesAMemberWhatOnlyTheOwnerMayDo()
    {
        const qint64 team = TestAsync::run(GroupRequests::createGroup(*_ann.laptop.client, {_bo.uin}, QStringLiteral("Team"))).conversationId;

        const auto kick = refusalOf(GroupRequests::groupKick(*_bo.phone.client, team, _ann.uin));
        QVERIFY(kick);
        QCOMPARE(kick->code(), std::optional<int>(12));
        QCOMPARE(kick->message(), QStringLiteral("Permission denied."));
        QCOMPARE(refusalOf(GroupRequests::groupSetRole(*_bo.phone.client, team, 1, _bo.uin))->code(), std::optional<int>(12));
        // The id belongs to a group, so as a channel it is not found: the code is 10 although Bo
        // is a member of it.
        QCOMPARE(refusalOf(GroupRequests::listChannelMembers(*_bo.phone.client, team))->code(), std::optional<int>(10));

        // Opened after the group was made, so the one event counted here is the change of role.
        // The 12 checked in it is the kind of event and has nothing to do with the refusal code 12
        // above.
        Heard<StateEvent> boLaptop(_bo.laptop.client->onStateEvent());
        TestAsync::run(GroupRequests::groupSetRole(*_ann.phone.client, team, 1, _bo.uin));
        QTRY_COMPARE(boLaptop.count(), 1);
        QCOMPARE(boLaptop.events.front().kind, 12);
        QCOMPARE(boLaptop.events.front().role, std::optional<int>(1));

        const auto members = TestAsync::run(GroupRequests::listGroupMembers(*_bo.phone.client, team));
        // The owner comes first with role 2, then Bo with the role 1 he was just given. His phone
        // reads this although the event was awaited on his laptop. No display name was chosen, so
        // the server makes one from the uin.
        QCOMPARE(members.size(), 2);
        QCOMPARE(members[0].role, 2);
        QCOMPARE(members[1].role, 1);
        QCOMPARE(members[1].displayName, QStringLiteral("User %1").arg(_bo.uin));
    }

    // A deleted account takes what it wrote from every conversation: whoever reads one now hears
    // the delete, and its private conversations name no peer any more, which is how a reader that
    // was away learns that the account is gone.
    void deletingAnAccountTakesItsMessagesFromItsConversations()
    {
        const qint64 pm = _privateConversation();
        // Bo creates this one, so Ann is a member and not the owner when her account goes, and the
        // group is still in Bo's list afterwards.
        const qint64 team =
            TestAsync::run(GroupRequests::createGroup(*_bo.laptop.client, {_ann.uin}, QStringLiteral("Team"))).conversationId;
        const auto send = [](const Device &device, qint64 conversation, const QString &text) {
            SendMessageOptions options;
            options.text = text;
            return TestAsync::run(MessagingRequests::sendMessage(*device.client, conversation, options)).messageId;
        };
        // Values in braces are evaluated from left to right, so the two ids stand in the order of
        // sending. The delete event is compared with this list and has to name them in the same
        // order.
        const QList<qint64> annsInPm{send(_ann.laptop, pm, QStringLiteral("one")), send(_ann.phone, pm, QStringLiteral("two"))};
        send(_bo.phone, pm, QStringLiteral("reply"));
        const qint64 annsInTeam = send(_ann.laptop, team, QStringLiteral("hi team"));
        _settle();

        Heard<DeleteMessagesEvent> boPhone(_bo.phone.client->onDelete());
        TestAsync::run(AuthRequests(*_ann.laptop.client).triggerOblivion());
        // One event per conversation, not per message: two of Ann's messages in the private one
        // and one in the group make two events.
        QTRY_COMPARE(boPhone.count(), 2);
        QList<DeleteMessagesEvent> heard(boPhone.events.cbegin(), boPhone.events.cend());
        // The order in which the conversations report is left open, so the events are sorted by
        // conversation id. The private conversation was created first and is expected to have the
        // lower id.
        std::ranges::sort(heard, {}, &DeleteMessagesEvent::conversationId);
        QCOMPARE(heard, (QList<DeleteMessagesEvent>{{pm, annsInPm}, {team, {annsInTeam}}}));

        const auto page = TestAsync::run(MessagingRequests::fetchHistory(*_bo.laptop.client, pm));
        QCOMPARE(page.messages.size(), 1);
        QCOMPARE(page.messages.front().text, std::optional<QString>(QStringLiteral("reply")));
        const auto roster = TestAsync::run(ContactRequests::listConversations(*_bo.laptop.client));
        QCOMPARE(roster.size(), 2);
        // Neither entry may name a peer: the group has none to begin with, and the private
        // conversation has lost its own. Both stay in the list, and what Bo wrote is still there.
        for (const ConversationRosterEntry &entry : roster) {
            QCOMPARE(entry.peerUin, std::nullopt);
        }
        QCOMPARE(refusalOf(ContactRequests::lookupUser(*_bo.laptop.client, _ann.uin))->code(), std::optional<int>(11));
    }

    void runsATaskBetweenTheTwo()
    {
        const qint64 conversation = _privateConversation();
        Heard<TaskConversationInfo> boPhone(_bo.phone.client->onTaskNotify());
        CreateTaskOptions review;
        review.parentConversationId = conversation;
        review.title = QStringLiteral("Review the draft");
        review.assigneeUin = _bo.uin;
        const auto task = TestAsync::run(TaskRequests::createTask(*_ann.laptop.client, review));
        QTRY_COMPARE(boPhone.count(), 1);
        // The push must equal the reply Ann got, field for field, so a device that hears of the
        // task needs no further request to show it.
        QCOMPARE(boPhone.events.front(), task);

        // Opened after the task was created, so the single event it counts is the one for Bo's
        // change of status.
        Heard<TaskConversationInfo> annLaptop(_ann.laptop.client->onTaskNotify());
        const auto done = TestAsync::run(TaskRequests::updateTaskStatus(*_bo.phone.client, task.conversationId, 3));
        QCOMPARE(done.status, 3);
        QTRY_COMPARE(annLaptop.count(), 1);
        QCOMPARE(annLaptop.events.front(), done);
        // Read from the phone, which took no part so far, to show that the new status is stored
        // and not just sent around.
        QCOMPARE(TestAsync::run(TaskRequests::listTasks(*_ann.phone.client, conversation)), QList<TaskConversationInfo>{done});
    }

    // Ann keeps Bo among her contacts. Bo's phone leaving changes nothing while his laptop stays;
    // his laptop leaving then, however it goes, takes him offline on every device of Ann's with
    // the time he was last seen, and her contact list says the same.
    void tellsWatchersWhenTheLastConnectionLeaves_data()
    {
        // The way of leaving is passed as a plain int and turned back into the enum in the test.
        QTest::addColumn<int>("leaving");
        QTest::newRow("goodbye") << int(Leaving::goodbye);
        QTest::newRow("closed without a goodbye") << int(Leaving::withoutGoodbye);
        QTest::newRow("cut off") << int(Leaving::cutOff);
    }
    void tellsWatchersWhenTheLastConnectionLeaves()
    {
        QFETCH(int, leaving);
        // Presence goes to those who list the person as a contact, so without this step Ann would
        // hear nothing. It is done before the feeds open, and the next line makes sure that Bo
        // counts as online at the start.
        QVERIFY(TestAsync::run(ContactRequests::updateContact(*_ann.laptop.client, 1, _bo.uin)));
        QCOMPARE(_listedContact(_ann, _bo.uin).isOnline, true);
        Heard<PresenceEvent> annLaptop(_ann.laptop.client->onPresence());
        Heard<PresenceEvent> annPhone(_ann.phone.client->onPresence());

        _leave(_bo.phone, Leaving(leaving));
        // Two accounts with two devices make four connections, so 3 means that the server has
        // noticed the phone leaving. Only after that does an empty feed say anything about the
        // rule.
        QTRY_COMPARE_WITH_TIMEOUT(int(_server->connections().size()), 3, pushPatienceMs); // the phone's is gone
        _settle();
        QCOMPARE(annLaptop.count(), 0);
        QCOMPARE(_listedContact(_ann, _bo.uin).isOnline, true);

        // Taken between the two departures, so a last-seen time left over from the phone would be
        // too early and fail. The tests use the real clock here, and therefore check a range
        // instead of an exact time.
        const qint64 leftAfterMs = QDateTime::currentMSecsSinceEpoch();
        _leave(_bo.laptop, Leaving(leaving));
        QTRY_COMPARE_WITH_TIMEOUT(annLaptop.count(), 1, pushPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(annPhone.count(), 1, pushPatienceMs);
        const PresenceEvent offline = annLaptop.events.front();
        QCOMPARE(offline.uin, _bo.uin);
        QCOMPARE(offline.isOnline, false);
        QVERIFY(offline.lastSeenAt);
        QVERIFY(offline.lastSeenAt->toMSecsSinceEpoch() >= leftAfterMs);
        QVERIFY(offline.lastSeenAt->toMSecsSinceEpoch() <= QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(annPhone.events.front(), offline);

        const ContactInfo listed = _listedContact(_ann, _bo.uin);
        QCOMPARE(listed.isOnline, false);
        QCOMPARE(listed.lastSeenAt, offline.lastSeenAt);
        _settle();
        // One departure must make one event, so the count is checked again after everything sent
        // has been handled.
        QCOMPARE(annLaptop.count(), 1);
    }

    // Once Bo is gone, the first of his connections to sign in again brings him online for Ann.
    // His second device, and a device whose connection is replaced (the new one signs in before
    // the old one closes), change nothing.
    void tellsWatchersWhenTheFirstConnectionSignsIn()
    {
        QVERIFY(TestAsync::run(ContactRequests::updateContact(*_ann.laptop.client, 1, _bo.uin)));
        Heard<PresenceEvent> annLaptop(_ann.laptop.client->onPresence());
        // Two devices leave, but the count reaches only 1: the first departure is silent because
        // the laptop is still there.
        _leave(_bo.phone, Leaving::goodbye);
        _leave(_bo.laptop, Leaving::goodbye);
        QTRY_COMPARE_WITH_TIMEOUT(annLaptop.count(), 1, pushPatienceMs);
        QCOMPARE(annLaptop.events.back().isOnline, false);

        _bo.laptop = _signInAgain(_bo.laptop);
        QTRY_COMPARE_WITH_TIMEOUT(annLaptop.count(), 2, pushPatienceMs);
        // An online event carries no last-seen time, and the contact list drops it as well. A time
        // kept from the earlier departure would show Bo as both present and gone.
        QCOMPARE(annLaptop.events.back(), (PresenceEvent{_bo.uin, true, std::nullopt}));
        QCOMPARE(_listedContact(_ann, _bo.uin).isOnline, true);
        QVERIFY(!_listedContact(_ann, _bo.uin).lastSeenAt);

        _bo.phone = _signInAgain(_bo.phone);
        // The new sign-in is evaluated before the exchange takes place, so the old client is still
        // connected at that moment. Bo then has three connections, and with Ann's two the server
        // holds five until the old one closes and leaves four.
        Device replaced = std::exchange(_bo.laptop, _signInAgain(_bo.laptop));
        // Has to be closed from the client's side. Cutting it off goes by device id, which the new
        // connection shares, and would take that one down too.
        _leave(replaced, Leaving::goodbye);
        QTRY_COMPARE_WITH_TIMEOUT(int(_server->connections().size()), 4, pushPatienceMs); // the replaced one is gone
        _settle();
        QCOMPARE(annLaptop.count(), 2);
        QCOMPARE(_listedContact(_ann, _bo.uin).isOnline, true);
    }

    // Follows one call from start to end. The ringing event is caused by Bo's phone reading the
    // incoming one, not by a request in the test, so nothing is sent between the first two waits.
    void relaysACallsOfferAndAnswer()
    {
        const qint64 conversation = _privateConversation();
        Heard<CallEvent> boPhoneEvents(_bo.phone.client->onCallEvent());
        Heard<CallEvent> annLaptopEvents(_ann.laptop.client->onCallEvent());
        const auto call = TestAsync::run(CallRequests::startCall(*_ann.laptop.client, conversation, CallMediaType::voice));
        QTRY_COMPARE(boPhoneEvents.count(), 1);
        QCOMPARE(boPhoneEvents.events.front().eventType, 2);
        QCOMPARE(boPhoneEvents.events.front().callId, call.callId);
        // The caller hears it ring once a device of the callee has read the incoming event.
        QTRY_COMPARE(annLaptopEvents.count(), 1);
        QCOMPARE(annLaptopEvents.events.front().eventType, 3);

        // Accepting ties the call to this phone. From here on signals from Bo's side are taken
        // from it alone, which the refusal of his laptop further down depends on.
        TestAsync::run(CallRequests::callAction(*_bo.phone.client, CallAction::accept, call.callId));
        QTRY_COMPARE(annLaptopEvents.count(), 2);
        QCOMPARE(annLaptopEvents.events.back().eventType, 4);

        Heard<CallSignalEvent> boPhoneSignals(_bo.phone.client->onCallSignal());
        Heard<CallSignalEvent> annLaptopSignals(_ann.laptop.client->onCallSignal());
        CallSignalPayload offer;
        offer.sdp = QStringLiteral("v=0 offer");
        TestAsync::run(CallRequests::sendCallSignal(*_ann.laptop.client, call.callId, CallSignalType::offer, offer));
        QTRY_COMPARE(boPhoneSignals.count(), 1);
        // The server passes the session description on unchanged and adds who sent it. The text
        // here is no real description, so the relay must not depend on being able to read it.
        QCOMPARE(boPhoneSignals.events.front().sdp, offer.sdp);
        QCOMPARE(boPhoneSignals.events.front().actorUin, _ann.uin);

        CallSignalPayload answer;
        answer.sdp = QStringLiteral("v=0 answer");
        TestAsync::run(CallRequests::sendCallSignal(*_bo.phone.client, call.callId, CallSignalType::answer, answer));
        QTRY_COMPARE(annLaptopSignals.count(), 1);
        QCOMPARE(annLaptopSignals.events.front().signalType, CallSignalType::answer);
        QCOMPARE(annLaptopSignals.events.front().sdp, answer.sdp);

        // Only the device that took the call carries it.
        QCOMPARE(refusalOf(CallRequests::sendCallSignal(*_bo.laptop.client, call.callId, CallSignalType::answer, answer))->code(), std::optional<int>(12));
        TestAsync::run(CallRequests::callAction(*_bo.phone.client, CallAction::hangUp, call.callId));
        // One side hanging up ends the call for both, so Ann's own attempt finds no call any more
        // and gets code 10.
        const auto gone = refusalOf(CallRequests::callAction(*_ann.laptop.client, CallAction::hangUp, call.callId));
        QCOMPARE(gone->code(), std::optional<int>(10));
        QVERIFY(gone->message().contains(QStringLiteral("Call not found.")));
    }
};

// As in any test whose Q_OBJECT class is declared in a .cpp file, the generated code is included
// after the class, or the program would not link.
TALVO_TEST_GUILESS_MAIN(TestRequestFlows)
#include "tst_requestflows.moc"
