/*
 * Checks who may do what in groups and channels by calling GroupRules directly and reading the
 * reply, the refusal or the pushed state events. Every test starts with a group owned by Ann, with
 * Bo as admin and Cy and Di as members, in a fresh store. Roles are numbers in the replies: 0 for
 * a member, 1 for an admin, 2 for the owner. MessagingRules over the same store shows whether a
 * restriction or ban really takes effect on sending and reading.
 */
#include "devserver/RuleTesting.h"
#include "protocol/EmbeddedList.h"
#include "protocol/FrameType.h"
#include "protocol/GroupMessages.h"
#include "protocol/StateEvent.h"
#include "server/rules/GroupRules.h"
#include "server/rules/MessagingRules.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace devserver;
using namespace RuleTesting;

namespace {

constexpr int group = ServerConversation::group;
constexpr int channel = ServerConversation::channel;

} // namespace

class TestGroupRules : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _clock;
    std::unique_ptr<ServerStore> _store;
    std::unique_ptr<GroupRules> _groups;
    qint64 _group = 0; // owner Ann, admin Bo, members Cy and Di

    // The list is requested as the given caller, so that caller's rights apply and a refusal
    // leaves this helper as an exception. One test relies on this to show that a banned member
    // cannot read the list.
    QList<GroupMember> _members(const Caller &caller, int kind, qint64 conversation)
    {
        return readEmbeddedList(reply(_groups->listMembers(caller, kind, conversation)), 3, GroupMember::fromTlv);
    }

    // Looks through Ann's eyes, so it works only while she is in the group. A banned member is
    // still found; a removed one gives nullopt.
    std::optional<GroupMember> _member(qint64 uin)
    {
        for (const auto &m : _members(annLaptop, group, _group)) {
            if (m.uin == uin) {
                return m;
            }
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void init()
    {
        _clock = std::make_unique<ScopedFakeClock>();
        _store = std::make_unique<ServerStore>();
        addAccounts(*_store);
        _groups = std::make_unique<GroupRules>(*_store);
        // Ann creates the group and so owns it, which is what allows her to make Bo an admin in
        // the next step.
        _group = CreateGroupResult::fromTlv(reply(_groups->createGroup(annLaptop, QStringLiteral(" Team "), {200, 300, 400})))
                     .conversationId;
        _groups->setRole(annLaptop, group, _group, 200, ServerMember::admin);
    }

    // The rules work on a reference to the store and must go before it.
    void cleanup()
    {
        _groups.reset();
        _store.reset();
        _clock.reset();
    }

    void createsAGroupAndTellsItsMembers()
    {
        // Cy is named twice and Bo, the creator, names himself. Duplicates collapse, so the list
        // {300, 300, 200} gives two members: Bo as owner with role 2 and Cy with role 0.
        const RequestOutcome created = _groups->createGroup(boLaptop, QStringLiteral("Pair"), {300, 300, 200});
        const auto result = CreateGroupResult::fromTlv(reply(created));
        QCOMPARE(result.title, QStringLiteral("Pair"));
        // The creation reply carries its members in field 5, unlike the member list reply, which
        // uses field 3.
        const auto members = readEmbeddedList(reply(created), 5, GroupMember::fromTlv);
        QCOMPARE(members.size(), 2);
        QCOMPARE(members[0].uin, 200);
        QCOMPARE(members[0].role, 2);
        QCOMPARE(members[1].uin, 300);
        QCOMPARE(members[1].role, 0);
        // Cy learns of the group and its title; Bo's other device too.
        int told = 0;
        for (const auto &push : reaching(created, cyLaptop)) {
            const StateEvent event = StateEvent::fromTlv(tlvDecode(push.payload));
            QCOMPARE(event.kind, 10);
            QCOMPARE(event.title, std::optional<QString>(QStringLiteral("Pair")));
            ++told;
        }
        // The loop checks nothing when there are no pushes, so the count is what proves that Cy
        // was told.
        QCOMPARE(told, 2);
        QCOMPARE(reaching(created, boPhone).size(), 2);
        // The device that created the group learns the outcome from the reply and gets no push.
        QVERIFY(reaching(created, boLaptop).isEmpty());

        // One unknown account among the invited refuses the whole request with 11. A title of
        // spaces counts as empty and gives 8.
        QCOMPARE(refusal([&] { _groups->createGroup(annLaptop, QStringLiteral("X"), {999}); })->code(), 11);
        QCOMPARE(refusal([&] { _groups->createGroup(annLaptop, QStringLiteral("  "), {}); })->code(), 8);
    }

    // Owners act on admins and members, admins on members only, nobody on himself or upwards.
    void moderatesOnlyDownwards_data()
    {
        QTest::addColumn<Caller>("actor");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner on admin") << annLaptop << qint64(200) << true;
        QTest::newRow("owner on member") << annPhone << qint64(300) << true;
        QTest::newRow("admin on member") << boLaptop << qint64(300) << true;
        QTest::newRow("admin on owner") << boLaptop << qint64(100) << false;
        // Di is a plain member after init(); the test body makes Di an admin first, so this row
        // and the next one have an admin as target.
        QTest::newRow("admin on admin") << boLaptop << qint64(400) << false;
        QTest::newRow("member on admin") << cyLaptop << qint64(400) << false;
        QTest::newRow("owner on himself") << annLaptop << qint64(100) << false;
    }

    void moderatesOnlyDownwards()
    {
        QFETCH(Caller, actor);
        QFETCH(qint64, target);
        QFETCH(bool, allowed);
        _groups->setRole(annLaptop, group, _group, 400, ServerMember::admin);
        // Only the right to send is changed; nullopt leaves the ban as it is. The restriction has
        // to be tried before the kick, because a successful kick takes the target out of the
        // group.
        const auto restrict = refusal([&] { _groups->setMemberPolicy(actor, group, _group, target, false, std::nullopt); });
        const auto kick = refusal([&] { _groups->removeMember(actor, group, _group, target); });
        // refusal() gives nothing when the call goes through, so "no refusal" must equal "allowed"
        // for both actions.
        QCOMPARE(!restrict, allowed);
        QCOMPARE(!kick, allowed);
        if (allowed) {
            QVERIFY(!_member(target));
        } else {
            QCOMPARE(restrict->code(), 12);
            QCOMPARE(kick->message(), QStringLiteral("Permission denied."));
            QVERIFY(_member(target));
            // Two refused attempts must leave no trace: the target is still a member and may still
            // write.
            QCOMPARE(_member(target)->canSendMessages, true);
        }
    }

    void handsOutRolesOnlyAsOwner()
    {
        // Three refusals for three reasons: Bo is only an admin (12), role 5 does not exist (8),
        // and 999 is not in the group (10).
        QCOMPARE(refusal([&] { _groups->setRole(boLaptop, group, _group, 300, ServerMember::admin); })->code(), 12);
        QCOMPARE(refusal([&] { _groups->setRole(annLaptop, group, _group, 300, 5); })->code(), 8);
        QCOMPARE(refusal([&] { _groups->setRole(annLaptop, group, _group, 999, ServerMember::admin); })->code(), 10);

        const RequestOutcome promoted = _groups->setRole(annLaptop, group, _group, 300, ServerMember::admin);
        // The promoted member hears of it too. The event names the target and the new role, so
        // clients can update their lists without asking again.
        const auto event = pushedTo<StateEvent>(promoted, cyLaptop, FrameType::stateEvent);
        QVERIFY(event);
        QCOMPARE(event->kind, 12);
        QCOMPARE(event->targetUin, std::optional<qint64>(300));
        QCOMPARE(event->role, std::optional<int>(1));

        // Handing over ownership leaves the previous owner an admin.
        _groups->setRole(annLaptop, group, _group, 400, ServerMember::owner);
        // The group keeps exactly one owner: Di moves up to 2 and Ann drops to 1 in the same call.
        QCOMPARE(_member(400)->role, 2);
        QCOMPARE(_member(100)->role, 1);
        // Ann could set roles a moment ago; as an admin she is now refused like Bo was.
        QCOMPARE(refusal([&] { _groups->setRole(annLaptop, group, _group, 300, ServerMember::member); })->code(), 12);
    }

    void restrictsAndBansMembers()
    {
        MessagingRules messaging(*_store);
        SendMessageOptions hello;
        hello.text = QStringLiteral("hello");

        // An admin may restrict a plain member. Passing nullopt for the ban leaves that setting
        // alone.
        const RequestOutcome restricted = _groups->setMemberPolicy(boLaptop, group, _group, 300, false, std::nullopt);
        const auto told = pushedTo<StateEvent>(restricted, cyLaptop, FrameType::stateEvent);
        QCOMPARE(told->kind, 14);
        QCOMPARE(told->canSendMessages, std::optional<bool>(false));
        QCOMPARE(refusal([&] { messaging.sendMessage(cyLaptop, _group, hello); })->code(), 12);
        // A restriction stops Cy from sending but not from reading, unlike the ban below, which
        // stops both.
        QVERIFY(!refusal([&] { messaging.fetchHistory(cyLaptop, _group, std::nullopt, 50); }));

        // A banned member keeps his row in the list, hears of the ban and loses access.
        const RequestOutcome banned = _groups->setMemberPolicy(annLaptop, group, _group, 400, std::nullopt, true);
        QVERIFY(pushedTo<StateEvent>(banned, diLaptop, FrameType::stateEvent));
        QCOMPARE(_member(400)->banned, true);
        QCOMPARE(refusal([&] { messaging.fetchHistory(diLaptop, _group, std::nullopt, 50); })->code(), 12);
        QCOMPARE(refusal([&] { _members(diLaptop, group, _group); })->code(), 12);
        // An invitation is no way around the ban: Cy inviting Di is refused, and lifting the ban
        // takes a policy change by someone entitled to it.
        QCOMPARE(refusal([&] { _groups->invite(cyLaptop, group, _group, 400); })->code(), 12);

        _groups->setMemberPolicy(annLaptop, group, _group, 400, std::nullopt, false);
        // Lifting the ban is enough for Di to write again without a new invitation. Cy's
        // restriction is kept per member and stays in force.
        QVERIFY(!refusal([&] { messaging.sendMessage(diLaptop, _group, hello); }));
        QCOMPARE(_member(300)->canSendMessages, false);
    }

    void invitesByKind()
    {
        // Any group member brings people in; in a channel only admins and the owner do.
        const RequestOutcome invited = _groups->invite(cyLaptop, group, _group, 100);
        QVERIFY(invited.pushes.isEmpty()); // Ann is already there
        const qint64 news = CreateChannelResult::fromTlv(reply(_groups->createChannel(annLaptop, QStringLiteral("News")))).conversationId;
        // Cy has to be a subscriber first, so that the next refusal comes from the missing role
        // and not from being a stranger to the channel.
        _groups->invite(annLaptop, channel, news, 300);
        QCOMPARE(refusal([&] { _groups->invite(cyLaptop, channel, news, 400); })->code(), 12);
        QCOMPARE(refusal([&] { _groups->invite(annLaptop, channel, news, 999); })->code(), 11);
        const RequestOutcome added = _groups->invite(annPhone, channel, news, 200);
        const auto told = pushedTo<StateEvent>(added, boLaptop, FrameType::stateEvent);
        // Being added to a channel is announced with the same kind 10 as joining a group; the
        // conversation type, 2 here, tells them apart.
        QCOMPARE(told->kind, 10);
        QCOMPARE(told->conversationType, 2);
        QCOMPARE(told->title, std::optional<QString>(QStringLiteral("News")));

        // A subscriber may read the member list even without the right to post.
        const auto members = _members(cyLaptop, channel, news);
        QCOMPARE(members.size(), 3);
        QCOMPARE(members[1].canSendMessages, false); // a subscriber
        QCOMPARE(members[0].canSendMessages, true);  // the owner

        // A request of one kind does not find a conversation of the other.
        QCOMPARE(refusal([&] { _groups->listMembers(annLaptop, group, news); })->code(), 10);
        // Ann owns both conversations, so the wrong kind is the only reason left for code 10.
        QCOMPARE(refusal([&] { _groups->listMembers(annLaptop, channel, _group); })->code(), 10);
    }

    void refusesTheOwnersLeaveWhileOthersRemain()
    {
        // The owner cannot leave four members without an owner, and the refusal must not have
        // removed anyone, which the count of 4 confirms.
        const std::optional<ServerRefusal> refused = refusal([&] { _groups->leave(annLaptop, group, _group); });
        QCOMPARE(refused->code(), 12);
        QCOMPARE(refused->message(), QStringLiteral("Transfer ownership before leaving the group."));
        QCOMPARE(_members(annLaptop, group, _group).size(), 4);
        for (const qint64 uin : {200, 300, 400}) {
            // Asks the store directly and removes only those still present, which leaves Ann as
            // the last one. An owner who is alone may leave.
            if (_store->conversations().find(_group)->member(uin)) {
                _groups->removeMember(annLaptop, group, _group, uin);
            }
        }
        const RequestOutcome left = _groups->leave(annLaptop, group, _group);
        QCOMPARE(pushedTo<StateEvent>(left, annPhone, FrameType::stateEvent)->kind, 11);
        // Leaving twice is refused with 12, as for anyone outside the group, not accepted
        // silently.
        QCOMPARE(refusal([&] { _groups->leave(annLaptop, group, _group); })->code(), 12);
    }

    void setsTheAvatarAsAdmin()
    {
        // Cy is a member but no admin, so the request is refused; Bo may set the picture although
        // he is not the owner.
        QCOMPARE(refusal([&] { _groups->setAvatar(cyLaptop, group, _group, QStringLiteral("media/x")); })->code(), 12);
        const RequestOutcome set = _groups->setAvatar(boLaptop, group, _group, QStringLiteral("media/a"));
        QCOMPARE(pushedTo<StateEvent>(set, diLaptop, FrameType::stateEvent)->avatarRef, std::optional<QString>(QStringLiteral("media/a")));
        QCOMPARE(_store->conversations().find(_group)->avatarRef, std::optional<QString>(QStringLiteral("media/a")));
        // An empty reference removes the picture: the store then holds nullopt and not an empty
        // string.
        _groups->setAvatar(boLaptop, group, _group, QString());
        QCOMPARE(_store->conversations().find(_group)->avatarRef, std::nullopt);
    }
};

TALVO_TEST_GUILESS_MAIN(TestGroupRules)
#include "tst_grouprules.moc"
