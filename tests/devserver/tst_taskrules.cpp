/*
 * Checks the task rules by calling them directly on a ServerStore, with no connection in between.
 * Each accepted call returns a RequestOutcome that holds the reply to the caller and the pushes to
 * other devices; the tests decode both and compare them with what listTasks shows afterwards. A
 * group with an owner, an admin and a member is set up for every test, and its roles decide who
 * may create, change or see a task. Time comes from a fake clock, so timestamps can be compared
 * exactly.
 */
#include "devserver/RuleTesting.h"
#include "protocol/EmbeddedList.h"
#include "protocol/FrameType.h"
#include "protocol/MessagingMessages.h"
#include "server/rules/GroupRules.h"
#include "server/rules/MessagingRules.h"
#include "server/rules/TaskRules.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace devserver;
using namespace RuleTesting;

// The uins behind the callers are Ann 100, Bo 200, Cy 300 and Di 400. Di is outside the group
// unless a test invites that account.
class TestTaskRules : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _clock;
    std::unique_ptr<ServerStore> _store;
    std::unique_ptr<TaskRules> _tasks;
    qint64 _group = 0; // owner Ann, admin Bo, member Cy

    // Returns the task decoded from the reply. Pass outcome to look at the pushes as well.
    TaskConversationInfo _create(const Caller &caller, const CreateTaskOptions &options, RequestOutcome *outcome = nullptr)
    {
        RequestOutcome o = _tasks->createTask(caller, options);
        if (outcome) {
            *outcome = o;
        }
        return TaskConversationInfo::fromTlv(reply(o));
    }

    // Without a parent the list covers all conversations the caller can read; with one it is
    // limited to that conversation.
    QList<TaskConversationInfo> _list(const Caller &caller, std::optional<qint64> parent = std::nullopt)
    {
        return readEmbeddedList(reply(_tasks->listTasks(caller, parent)), 2, TaskConversationInfo::fromTlv);
    }

private Q_SLOTS:
    void init()
    {
        // The clock comes first, so that everything the store records already uses fake time.
        _clock = std::make_unique<ScopedFakeClock>();
        _store = std::make_unique<ServerStore>();
        addAccounts(*_store);
        _tasks = std::make_unique<TaskRules>(*_store);
        GroupRules groups(*_store);
        _group = reply(groups.createGroup(annLaptop, QStringLiteral("Team"), {200, 300})).required(2, TlvValue::readUint64);
        groups.setRole(annLaptop, ServerConversation::group, _group, 200, ServerMember::admin);
    }

    void cleanup()
    {
        // Reverse order of init: the rules work on the store and must go before it, and the clock
        // goes last.
        _tasks.reset();
        _store.reset();
        _clock.reset();
    }

    void createsATaskForTheParentsReaders()
    {
        MessagingRules messaging(*_store);
        SendMessageOptions text;
        text.text = QStringLiteral("we should ship");
        // Sent in the group itself, because a source message must belong to the task's parent
        // conversation.
        const qint64 source = SendMessageResult::fromTlv(reply(messaging.sendMessage(cyLaptop, _group, text))).messageId;

        RequestOutcome outcome;
        // Title and description have blanks around them to show the trimming: "  soon \n" is
        // stored as "soon".
        const auto task = _create(annLaptop, {_group, QStringLiteral(" Ship it "), 300, QStringLiteral("  soon \n"),
                                              QDateTime::fromMSecsSinceEpoch(1'800'000'000'000), source}, &outcome);
        QCOMPARE(task.title, QStringLiteral("Ship it"));
        QCOMPARE(task.description, std::optional<QString>(QStringLiteral("soon")));
        QCOMPARE(task.ownerUin, 100);
        QCOMPARE(task.assigneeUin, std::optional<qint64>(300));
        QCOMPARE(task.status, 0);
        QCOMPARE(task.parentConversationId, _group);
        QCOMPARE(task.sourceMessageId, std::optional<qint64>(source));
        QCOMPARE(task.dueAt->toMSecsSinceEpoch(), 1'800'000'000'000);
        QCOMPARE(task.createdAt, _clock->clock.now());
        // Ann's phone is notified like the other members' devices. The laptop that made the
        // request is not, as it has the reply.
        for (const Caller &device : {annPhone, boLaptop, cyLaptop}) {
            QCOMPARE(pushedTo<TaskConversationInfo>(outcome, device, FrameType::taskNotify), std::optional(task));
        }
        QVERIFY(reaching(outcome, annLaptop).isEmpty());
        QVERIFY(reaching(outcome, diLaptop).isEmpty());
        QCOMPARE(_list(cyLaptop, _group), QList<TaskConversationInfo>{task});
        QVERIFY(_list(diLaptop).isEmpty());

        // A task is a conversation of its own that the parent's readers can write in.
        text.text = QStringLiteral("on it");
        // No refusal means the message was accepted. Di cannot read the parent and is refused with
        // code 12.
        QVERIFY(!refusal([&] { messaging.sendMessage(boLaptop, task.conversationId, text); }));
        QCOMPARE(refusal([&] { messaging.sendMessage(diLaptop, task.conversationId, text); })->code(), 12);
    }

    // Each row breaks one condition and keeps the others valid. Uin 400 exists but is not in the
    // group, which gives 12, while the unknown 999 gives 11.
    void refusesTasksThatDoNotFit_data()
    {
        QTest::addColumn<Caller>("creator");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<qint64>>("assignee");
        QTest::addColumn<bool>("foreignSource");
        QTest::addColumn<int>("code");
        QTest::newRow("outsider") << diLaptop << "x" << std::optional<qint64>() << false << 12;
        QTest::newRow("blank title") << cyLaptop << "  " << std::optional<qint64>() << false << 8;
        QTest::newRow("assignee outside the group") << cyLaptop << "x" << std::optional<qint64>(400) << false << 12;
        QTest::newRow("unknown assignee") << cyLaptop << "x" << std::optional<qint64>(999) << false << 11;
        QTest::newRow("source from another conversation") << cyLaptop << "x" << std::optional<qint64>() << true << 10;
    }

    void refusesTasksThatDoNotFit()
    {
        QFETCH(Caller, creator);
        QFETCH(QString, title);
        QFETCH(std::optional<qint64>, assignee);
        QFETCH(bool, foreignSource);
        QFETCH(int, code);
        std::optional<qint64> source;
        if (foreignSource) {
            MessagingRules messaging(*_store);
            // Cy takes part in this private conversation, so the message is real and readable for
            // the creator. Only its place is wrong.
            const qint64 pm = _store->conversations().privateConversation(300, 400).id;
            SendMessageOptions text;
            text.text = QStringLiteral("elsewhere");
            source = SendMessageResult::fromTlv(reply(messaging.sendMessage(cyLaptop, pm, text))).messageId;
        }
        const auto refused = refusal([&] { _tasks->createTask(creator, {_group, title, assignee, std::nullopt, std::nullopt, source}); });
        QVERIFY(refused);
        QCOMPARE(refused->code(), code);
        // A refused request must leave nothing behind; Ann, as group owner, would see a task that
        // had been stored.
        QVERIFY(_list(annLaptop).isEmpty());
    }

    // The task belongs to Cy and is assigned to Di. Code 0 means the update is accepted; an empty
    // assignee asks for a status change only, which the assignee may make, while naming a new
    // assignee is refused with 12.
    void updatesWhereAllowed_data()
    {
        QTest::addColumn<Caller>("actor");
        QTest::addColumn<std::optional<qint64>>("newAssignee");
        QTest::addColumn<int>("code");
        QTest::newRow("task owner reassigns") << cyLaptop << std::optional<qint64>(200) << 0;
        QTest::newRow("assignee moves the status") << diLaptop << std::optional<qint64>() << 0;
        QTest::newRow("assignee reassigns") << diLaptop << std::optional<qint64>(200) << 12;
        QTest::newRow("group owner reassigns") << annLaptop << std::optional<qint64>(300) << 0;
        QTest::newRow("plain member") << boLaptop << std::optional<qint64>() << 12;
    }

    void updatesWhereAllowed()
    {
        QFETCH(Caller, actor);
        QFETCH(std::optional<qint64>, newAssignee);
        QFETCH(int, code);
        GroupRules groups(*_store);
        // Di has to join first, since a task cannot be assigned to somebody outside the group.
        groups.invite(annLaptop, ServerConversation::group, _group, 400);
        // Bo loses the admin role from init, so that the last row tests a member with no special
        // rights.
        groups.setRole(annLaptop, ServerConversation::group, _group, 200, ServerMember::member);
        const auto task = _create(cyLaptop, {_group, QStringLiteral("Review"), 400, std::nullopt, std::nullopt, std::nullopt});
        // Separates the update from the creation, so updatedAt must move by 60 seconds while
        // createdAt stays.
        _clock->clock.advance(std::chrono::minutes(1));

        RequestOutcome outcome;
        const auto refused = refusal([&] { outcome = _tasks->updateTaskStatus(actor, task.conversationId, 3, newAssignee); });
        QCOMPARE(refused ? refused->code() : 0, code);
        // On an empty list value(0) gives a default task, so a lost task fails the comparison
        // instead of reading past the end.
        const auto now = _list(cyLaptop).value(0);
        if (refused) {
            // The whole task is compared, so a refused update may not change even its time stamp.
            QCOMPARE(now, task);
            return;
        }
        const auto updated = TaskConversationInfo::fromTlv(reply(outcome));
        QCOMPARE(updated.status, 3);
        // Without a new assignee the old one, 400, stays.
        QCOMPARE(updated.assigneeUin, newAssignee.value_or(400));
        QCOMPARE(updated.updatedAt, task.updatedAt.addSecs(60));
        QCOMPARE(updated.createdAt, task.createdAt);
        QCOMPARE(now, updated);
        QCOMPARE(pushedTo<TaskConversationInfo>(outcome, annPhone, FrameType::taskNotify), std::optional(updated));
    }

    void listsOnlyVisibleTasks()
    {
        const qint64 pm = _store->conversations().privateConversation(100, 400).id;
        const auto inGroup = _create(cyLaptop, {_group, QStringLiteral("A"), std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        const auto inPm = _create(diLaptop, {pm, QStringLiteral("B"), 100, std::nullopt, std::nullopt, std::nullopt});
        // Ann belongs to both conversations and sees both tasks, in the order they were created.
        QCOMPARE(_list(annLaptop), (QList<TaskConversationInfo>{inGroup, inPm}));
        QCOMPARE(_list(annLaptop, pm), QList<TaskConversationInfo>{inPm});
        QCOMPARE(_list(boLaptop), QList<TaskConversationInfo>{inGroup});
        // Asking for a conversation one cannot read is refused, not answered with an empty list.
        QCOMPARE(refusal([&] { _tasks->listTasks(boLaptop, pm); })->code(), 12);
        // The group exists and Ann owns it, but its id does not name a task, so the update finds
        // nothing.
        QCOMPARE(refusal([&] { _tasks->updateTaskStatus(annLaptop, _group, 3, std::nullopt); })->message(), QStringLiteral("Task not found."));
    }
};

TALVO_TEST_GUILESS_MAIN(TestTaskRules)
#include "tst_taskrules.moc"
