/*
 * Exercises conversation administration through two started chat devices, an owner and a member,
 * connected to a development server that runs inside the test process. A test calls a ChatService
 * operation, waits for it with TestAsync::run, then checks the row stored on a device, the record
 * the server holds, or both. Where requests alone would not produce the situation, a test writes
 * to the server's store or scripts an error reply. Devices and server are built anew around each
 * test function, so no state carries over.
 */
#include "chat/ChatCore.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using devserver::ServerConversation;

// Groups, channels, member lists, leaving and deleting, and the account's devices, against the
// development server.
class TestConversationAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _owner;
    std::unique_ptr<ChatTestDevice> _member;

    devserver::DevServer &_server() { return _world->network.server(); }
    ChatService &_chat() { return _owner->chat(); }

    std::optional<LocalConversation> _stored(ChatTestDevice &device, qint64 id)
    {
        return TestAsync::run(device.chat().getConversation(id));
    }

    // Looks the record up again on every call, so a check made after an awaited request sees the
    // server's current member list.
    const ServerConversation *_onServer(qint64 id) { return _server().store().conversations().find(id); }

    qint64 _memberUin() const { return _member->uin().toLongLong(); }

    // A group the owner made with the member in it, known to both.
    qint64 _group()
    {
        const qint64 id = TestAsync::run(_chat().createGroup({_memberUin()}, QStringLiteral("Team"))).conversationId;
        // The member took no part in the request, so a roster sync puts the group in its local
        // store before a test reads it there.
        TestAsync::run(_member->chat().syncConversationRoster());
        return id;
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _owner = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Owner")));
        _member = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Member")));
    }

    // Devices are released before the world whose network started them.
    void cleanup()
    {
        _member.reset();
        _owner.reset();
        _world.reset();
    }

    void createdConversationsAreStoredWithTheUserAsOwner()
    {
        ChatAnnouncements heard(_chat());
        const CreateGroupResult group = TestAsync::run(_chat().createGroup({_memberUin()}, QStringLiteral("Team")));
        const std::optional<LocalConversation> storedGroup = _stored(*_owner, group.conversationId);
        QCOMPARE(storedGroup->type(), LocalConversation::typeGroup);
        // Role 2 is what the creator of a group or a channel holds. The expected value is spelled
        // as an optional so that both sides of the comparison have the same type.
        QCOMPARE(storedGroup->groupRole(), std::optional<int>(2));
        QVERIFY(storedGroup->canSendMessages());
        QCOMPARE(storedGroup->title(), std::optional<QString>(QStringLiteral("Team")));
        const CreateChannelResult channel = TestAsync::run(_chat().createChannel(QStringLiteral("News")));
        QCOMPARE(_stored(*_owner, channel.conversationId)->channelRole(), std::optional<int>(2));
        QCOMPARE(_stored(*_owner, channel.conversationId)->type(), LocalConversation::typeChannel);
        // Polled, because announcements may arrive after the awaited calls return. Two are the
        // minimum for the two creations; extra ones are accepted.
        QTRY_VERIFY(heard.conversations >= 2);
    }

    // Local display names replace the server's; a lowered role and a withdrawn right to send are
    // stored and announced once.
    void memberListsKeepTheStoredRoleInStep()
    {
        const qint64 group = _group();
        TestAsync::run(_member->chat().addContact(_owner->uin().toLongLong()));
        TestAsync::run(_member->chat().setContactLocalDisplayName(_owner->uin(), QStringLiteral("Boss")));
        TestAsync::run(_chat().setGroupMemberRole(group, _memberUin(), 1));
        QList<GroupMember> members = TestAsync::run(_member->chat().listGroupMembers(group));
        QCOMPARE(_stored(*_member, group)->groupRole(), std::optional<int>(1));

        // Changed on the server without a push reaching the member.
        devserver::ServerMember *self = _server().store().conversations().find(group)->member(_memberUin());
        self->role = 0;
        self->canSend = false;
        // Created only now, so its counters leave out the earlier role change and cover the second
        // listing alone.
        ChatAnnouncements heard(_member->chat());
        members = TestAsync::run(_member->chat().listGroupMembers(group));
        QCOMPARE(_stored(*_member, group)->groupRole(), std::optional<int>(0));
        QVERIFY(!_stored(*_member, group)->canSendMessages());
        // A duplicate announcement could come late, so it is given time before the exact count;
        // polling for 1 would stop at the first.
        QTest::qWait(20);
        QCOMPARE(heard.conversations, 1);
        const auto owner = std::find_if(members.cbegin(), members.cend(),
                                        [this](const GroupMember &m) { return QString::number(m.uin) == _owner->uin(); });
        QCOMPARE(owner->displayName, QStringLiteral("Boss"));
    }

    void invitesKicksRolesAndPolicies()
    {
        auto third = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Third")));
        const qint64 thirdUin = third->uin().toLongLong();
        const qint64 group = _group();
        TestAsync::run(_chat().inviteToGroup(group, thirdUin));
        QVERIFY(_onServer(group)->member(thirdUin));
        // A ban keeps the member on the list with a flag set; the kick that follows is what
        // removes the entry. The last argument is left without a value.
        TestAsync::run(_chat().setGroupMemberPolicy(group, thirdUin, true, std::nullopt));
        QVERIFY(_onServer(group)->member(thirdUin)->banned);
        TestAsync::run(_chat().kickFromGroup(group, thirdUin));
        QVERIFY(!_onServer(group)->member(thirdUin));

        const qint64 channel = TestAsync::run(_chat().createChannel(QStringLiteral("News"))).conversationId;
        TestAsync::run(_chat().inviteToChannel(channel, thirdUin));
        TestAsync::run(_chat().setChannelMemberRole(channel, thirdUin, 1));
        QCOMPARE(_onServer(channel)->member(thirdUin)->role, 1);
        TestAsync::run(_chat().removeChannelMember(channel, thirdUin));
        QVERIFY(!_onServer(channel)->member(thirdUin));
        QCOMPARE(TestAsync::run(_chat().listChannelMembers(channel)).size(), 1);
    }

    // The server refuses the owner's leave: the group is dissolved, then removed here.
    void theOwnersLeaveDissolvesTheGroup()
    {
        const qint64 group = _group();
        TestAsync::run(_chat().leaveGroup(group));
        QVERIFY(!_onServer(group)->member(_memberUin()));
        // The server still finds the record, now without members, while the owner's device has
        // lost its row.
        QVERIFY(_onServer(group)->members.isEmpty());
        QVERIFY(!_stored(*_owner, group));
    }

    // Code 12 appears twice with opposite results, so the message text decides: a refusal that
    // asks for a transfer keeps the group, a plain denial removes it. Code 10 removes it as well,
    // and code 5 leaves it in place.
    void leaveRefusals_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("removed");
        QTest::newRow("naming the owner to a member") << 12 << "Transfer ownership before leaving the group." << false;
        QTest::newRow("permission denied") << 12 << "Permission denied." << true;
        QTest::newRow("not found") << 10 << "Conversation not found." << true;
        QTest::newRow("another code") << 5 << "Internal error." << false;
    }

    void leaveRefusals()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, removed);
        const qint64 group = _group();
        // The scripted error takes the place of the server's own handling of the request, which is
        // why both members are still there afterwards.
        _server().scriptError(RequestType::groupLeave, FrameType::error, code, message);
        // PendingTask holds the outcome for inspection, as two of the rows expect the call to
        // fail.
        auto leave = PendingTask<>(_member->chat().leaveGroup(group));
        QTRY_VERIFY(leave.isDone());
        QCOMPARE(leave.succeeded(), removed);
        QCOMPARE(!_stored(*_member, group), removed);
        QVERIFY(_onServer(group)->member(_memberUin())); // nobody was removed on the server
        QCOMPARE(_onServer(group)->members.size(), 2);
    }

    void unsubscribingAndDeleting()
    {
        const qint64 channel = TestAsync::run(_chat().createChannel(QStringLiteral("News"))).conversationId;
        TestAsync::run(_chat().inviteToChannel(channel, _memberUin()));
        TestAsync::run(_member->chat().syncConversationRoster());
        QVERIFY(_stored(*_member, channel));
        TestAsync::run(_member->chat().deleteChat(channel));
        QVERIFY(!_stored(*_member, channel));
        QVERIFY(!_onServer(channel)->member(_memberUin()));

        const qint64 saved = TestAsync::run(_chat().startSavedMessages()).conversationId;
        // Counted after the channel's deletion, so a difference can come from the saved messages
        // alone. That conversation must survive locally and cause no delete request.
        const int before = _server().frameCount(RequestType::deleteConversation);
        TestAsync::run(_chat().deleteChat(saved));
        QVERIFY(_stored(*_owner, saved));
        QCOMPARE(_server().frameCount(RequestType::deleteConversation), before);

        const qint64 pm = TestAsync::run(_chat().startPm(_memberUin())).conversationId;
        // A server that no longer knows the conversation must not keep it alive here: the error
        // counts as done and the local row goes.
        _server().scriptError(RequestType::deleteConversation, FrameType::error, 10, QStringLiteral("Conversation not found."));
        TestAsync::run(_chat().deleteChat(pm));
        QVERIFY(!_stored(*_owner, pm));
    }

    void devicesAreListedAndRevoked()
    {
        const AuthenticatedClientSession second = _world->network.linkDevice(_owner->chat().session(), QStringLiteral("Laptop"));
        const QList<OwnDeviceInfo> devices = TestAsync::run(_chat().listMyDevices());
        QCOMPARE(devices.size(), 2);
        // Exactly one of the two entries is the device that asks; the other is the linked one,
        // revoked next by the id in its session.
        QCOMPARE(std::count_if(devices.cbegin(), devices.cend(), [](const OwnDeviceInfo &d) { return d.isCurrent; }), 1);
        QVERIFY(TestAsync::run(_chat().revokeDevice(second.session.deviceId)));
        QCOMPARE(TestAsync::run(_chat().listMyDevices()).size(), 1);
    }
};

TALVO_TEST_GUILESS_MAIN(TestConversationAdmin)
#include "tst_conversationadmin.moc"
