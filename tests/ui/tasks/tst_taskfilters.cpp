/*
 * Runs the TaskFilters functions over small hand-built tasks and compares tabs, permissions,
 * labels, search hits and row texts with expected values. Qt Test calls each slot ending in _data
 * first, then runs the slot of the same name once per row, which reads its columns back with
 * QFETCH by name and type. The tasks come from one helper, apart from an untitled one built in
 * place, and are judged against a fixed time and a fixed user, so results do not depend on the
 * clock.
 */
#include "support/TestRegistry.h"
#include "ui/tasks/TaskFilter.h"

#include <QTest>

namespace {

constexpr qint64 now = 1'700'000'000'000;
// The tables spell this user out as "100", so changing the value here means changing those rows
// too.
const QString me = QStringLiteral("100");

// A task by its owner, assignee ("" none), status and whether its due time has passed.
LocalConversation task(const QString &owner, const QString &assignee, int status, bool pastDue, qint64 id = 41)
{
    // An empty assignee becomes nullopt, so an unassigned task has no value rather than an empty
    // string. The due time is one minute either side of now, so no row sits on the exact boundary.
    return LocalConversation(LocalConversation::Fields{
        .conversationId = id,
        .type = LocalConversation::typeTask,
        .title = QStringLiteral("Ship the release"),
        .taskOwnerUin = owner,
        .taskAssigneeUin = assignee.isEmpty() ? std::nullopt : std::optional<QString>(assignee),
        .taskStatus = status,
        .taskDueAtMs = pastDue ? now - 60'000 : now + 60'000,
        .taskDescription = QStringLiteral("before Friday")});
}

} // namespace

// What the tasks screen decides about one task: its tabs, row label and menu, and the search.
class TestTaskFilters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabsHoldTheirTasks_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("assignee");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("pastDue");
        // mine, from me, overdue, closed
        QTest::addColumn<QList<bool>>("tabs");
        // Owner 200 is not the user and assignee 100 is, so the task is in "mine" but not "from
        // me"; status 1 with a passed due time adds "overdue".
        QTest::newRow("assigned to me and overdue") << "200" << "100" << 1 << true << QList<bool>{true, false, true, false};
        QTest::newRow("mine, due later") << "200" << "100" << 2 << false << QList<bool>{true, false, false, false};
        QTest::newRow("set by me, overdue") << "100" << "200" << 1 << true << QList<bool>{false, true, true, false};
        QTest::newRow("set for myself") << "100" << "100" << 1 << false << QList<bool>{true, true, false, false};
        // A closed status removes the task from the other three tabs, even though the user is both
        // owner and assignee and the due time has passed.
        QTest::newRow("done and past due: closed only") << "100" << "100" << 3 << true << QList<bool>{false, false, false, true};
        QTest::newRow("canceled: closed only") << "200" << "100" << 4 << true << QList<bool>{false, false, false, true};
        // The overdue tab is not limited to tasks the user owns or is assigned.
        QTest::newRow("someone else's, overdue") << "200" << "300" << 2 << true << QList<bool>{false, false, true, false};
        QTest::newRow("open to claim") << "200" << "" << 1 << false << QList<bool>{false, false, false, false};
    }
    void tabsHoldTheirTasks()
    {
        QFETCH(QString, owner);
        QFETCH(QString, assignee);
        QFETCH(int, status);
        QFETCH(bool, pastDue);
        QFETCH(QList<bool>, tabs);
        const LocalConversation t = task(owner, assignee, status, pastDue);
        QList<bool> shown;
        // Results are appended in the order of TaskFilters::all, which must match the column order
        // of the table. A filter added there lengthens the list, and every row fails until it gets
        // another value.
        for (const TaskFilter filter : TaskFilters::all) {
            shown.append(TaskFilters::accepts(filter, t, me, now));
        }
        QCOMPARE(shown, tabs);
    }

    void rowOffersWhatTheUserMayDo_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("assignee");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("claimable");
        QTest::addColumn<bool>("mayOpen");
        QTest::addColumn<QList<int>>("menu");
        QTest::addColumn<QString>("role");
        // Without an assignee even the owner gets no status menu, and the label "Owner" takes
        // precedence over "Open to claim".
        QTest::newRow("own open task to claim") << "100" << "" << 1 << true << true << QList<int>{} << "Owner";
        QTest::newRow("someone's task to claim") << "200" << "" << 1 << true << false << QList<int>{} << "Open to claim";
        // The menu holds status numbers and includes the current one, here 2. Only the owner is
        // offered 4, canceled.
        QTest::newRow("owner: canceled offered") << "100" << "200" << 2 << false << true << QList<int>{1, 2, 3, 4} << "Owner";
        QTest::newRow("assignee: no canceled") << "200" << "100" << 1 << false << true << QList<int>{1, 2, 3} << "Assignee";
        // For a user who is neither, the label names the assignee's UIN; the closed, unassigned
        // row below falls back to the owner's.
        QTest::newRow("neither: nothing") << "200" << "300" << 1 << false << false << QList<int>{} << "UIN 300";
        QTest::newRow("closed unassigned, not claimable") << "200" << "" << 3 << false << false << QList<int>{} << "UIN 200";
    }
    void rowOffersWhatTheUserMayDo()
    {
        QFETCH(QString, owner);
        QFETCH(QString, assignee);
        QFETCH(int, status);
        QFETCH(bool, claimable);
        QFETCH(bool, mayOpen);
        QFETCH(QList<int>, menu);
        QFETCH(QString, role);
        const LocalConversation t = task(owner, assignee, status, false);
        QCOMPARE(TaskFilters::openToClaim(t), claimable);
        QCOMPARE(TaskFilters::mayOpen(t, me), mayOpen);
        QCOMPARE(TaskFilters::statusChoices(t, me), menu);
        QCOMPARE(TaskFilters::roleLabel(t, me), role);
    }

    void statusLabels_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("pastDue");
        QTest::addColumn<QString>("label");
        // Overdue replaces the label of an unfinished status only: 2 past due reads "Overdue",
        // while 3 past due stays "Done".
        QTest::newRow("overdue wins") << 2 << true << "Overdue";
        QTest::newRow("in progress") << 2 << false << "In progress";
        QTest::newRow("done, past due") << 3 << true << "Done";
        QTest::newRow("canceled") << 4 << false << "Canceled";
        QTest::newRow("open") << 1 << false << "Open";
        QTest::newRow("unknown reads open") << 9 << false << "Open";
    }
    void statusLabels()
    {
        QFETCH(int, status);
        QFETCH(bool, pastDue);
        QFETCH(QString, label);
        QCOMPARE(TaskFilters::statusLabel(task("100", "100", status, pastDue), now), label);
    }

    void searchLooksAtUinsIdTitleAndParent_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // A query of nothing but spaces filters nothing out.
        QTest::newRow("blank") << "  " << true;
        QTest::newRow("owner UIN") << "200" << true;
        QTest::newRow("assignee UIN") << "300" << true;
        // 41 is the default id that the task helper assigns.
        QTest::newRow("conversation id") << "41" << true;
        // The query is matched word by word, ignoring case, and each word has to be found; "ship
        // winter" fails because only "ship" occurs.
        QTest::newRow("words in any order, any case") << "RELEASE ship" << true;
        QTest::newRow("description") << "friday" << true;
        // "team" occurs only in the parent title, which is passed as a separate argument and is
        // not part of the task.
        QTest::newRow("parent title") << "team" << true;
        QTest::newRow("another UIN") << "400" << false;
        QTest::newRow("one word missing") << "ship winter" << false;
    }
    void searchLooksAtUinsIdTitleAndParent()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        QCOMPARE(TaskFilters::matchesSearch(task("200", "300", 1, false), query, QStringLiteral("Team")), matches);
    }

    void rowTextsFollowTheTask()
    {
        // Title, assignee and due time are left unset to reach the fallbacks: the id as title and
        // "No deadline". The empty parent title adds no trailing separator.
        LocalConversation untitled(LocalConversation::Fields{.conversationId = 77, .type = LocalConversation::typeTask,
                                                             .taskOwnerUin = me, .taskStatus = 1});
        QCOMPARE(TaskFilters::rowTitle(untitled), QStringLiteral("#77"));
        QCOMPARE(TaskFilters::subtitle(untitled, me, QString(), now, QLocale(QLocale::English)),
                 QStringLiteral("Open · Owner · No deadline"));
        const LocalConversation dated = task("200", "100", 2, false);
        // The expected text goes through the same local time conversion, so the comparison does
        // not depend on the machine's time zone.
        const QString due = QDateTime::fromMSecsSinceEpoch(now + 60'000).toString(QStringLiteral("d.MM.yyyy HH:mm"));
        QCOMPARE(TaskFilters::subtitle(dated, me, QStringLiteral("Team"), now, QLocale(QLocale::English)),
                 QStringLiteral("In progress · Assignee · %1 · Team").arg(due));
    }
};

TALVO_TEST_MAIN(TestTaskFilters)
#include "tst_taskfilters.moc"
