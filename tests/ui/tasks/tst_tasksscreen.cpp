/*
 * Drives the tasks screen in a real window over two accounts that share one group, and reads the
 * results from its view-model's four lists, from the page stack and from single QML items. Except
 * in the view-model's own title test, a slot opens the page with _open(), which returns the
 * view-model once the first load is over. Tests that need tasks call _seed() before that, because
 * a change made later reaches the lists only after the fake clock has moved past the reload's
 * quiet time. Real time for the event loop and the server comes from QTest waits, fake time from
 * _clock(). Tabs and lists share one numbering: 0 mine, 1 from me, 2 overdue, 3 closed.
 */
#include "chat/ChatService.h"
#include "chatlist/ListScreenWorld.h"
#include "server/state/ServerConversation.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/tasks/TasksScreenViewModel.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The plugins are linked statically, so nothing else refers to them. These macros keep them in the
// binary; without them the engine could not find the modules when it loads TasksScreen.qml.
Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_MessagePlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ConversationPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_TasksPlugin)

using namespace std::chrono_literals;

namespace {

// Sorted by id, so a comparison says which tasks a list holds and does not depend on the order in
// which the screen shows them.
QList<qint64> ids(TaskListModel *model)
{
    QList<qint64> out;
    for (const TaskRow &row : model->rows()) {
        out.append(row.conversationId);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The expected side of such a comparison. It takes its list by value, so a braced list of members
// can be passed and sorted in place.
QList<qint64> sorted(QList<qint64> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Gives nullptr when the list has no row for the id. The pointer leads to the row the loop stopped
// at, so look it up again after a reload instead of keeping it.
const TaskRow *rowOf(TaskListModel *model, qint64 id)
{
    for (const TaskRow &row : model->rows()) {
        if (row.conversationId == id) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

// The tasks screen over real chat services of two accounts sharing a group, on the development server.
class TestTasksScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ListScreenWorld> _w;
    // Made from _w, so it has to go first: cleanup() resets it before _w, and the order of
    // declaration gives the same order on destruction.
    std::unique_ptr<ChatTestDevice> _other;
    // The parent of the seeded tasks, so it must be set before _task() is called. Qt Test runs the
    // slots on one object and cleanup() leaves the ids alone, so before _seed() they may still be
    // those of the previous slot.
    qint64 _group = 0;
    // Assigned to me by the other account, overdue.
    qint64 _mineOverdue = 0;
    // Set by me for the other account, done.
    qint64 _closed = 0;
    // The other account's, nobody assigned, overdue.
    qint64 _toClaim = 0;
    // Mine, nobody assigned.
    qint64 _ownToClaim = 0;
    // The other account's for itself, overdue.
    qint64 _othersOnly = 0;
    // Set by me for the other account.
    qint64 _setByMe = 0;

    FakeClock &_clock() { return _w->world().fake.clock; }
    // Devices hold the UIN as text while the chat calls take numbers; text that is no number would
    // become 0 here.
    qint64 _ownUin() { return _w->device().uin().toLongLong(); }
    qint64 _otherUin() { return _other->uin().toLongLong(); }

    // Creates a task in _group through the given account, which becomes its owner. No assignee
    // leaves it open to claim. Without pastDue the task has no due date at all, not a later one. A
    // creation without a result gives id 0 instead of failing here.
    qint64 _task(ChatService &chat, const QString &title, std::optional<qint64> assignee, bool pastDue)
    {
        // The due time counts back from the application's clock: at 12:00 by Clock::instance() the
        // task is due at 11:00.
        CreateTaskOptions options{.parentConversationId = _group,
                                  .title = title,
                                  .assigneeUin = assignee,
                                  .dueAt = pastDue ? std::optional<QDateTime>(Clock::instance().now().addSecs(-3600)) : std::nullopt};
        const auto created = TestAsync::run(chat.createTask(std::move(options)));
        return created ? created->conversationId() : 0;
    }

    // Fills the group with three tasks from each account. The expected lists in the tests follow
    // from who owns a task, who is assigned, whether it is past due and whether it is closed, so
    // changing one argument here moves ids between lists.
    void _seed()
    {
        _group = _w->world()
                     .network.server()
                     .store()
                     .conversations()
                     .createGroup(devserver::ServerConversation::group, QStringLiteral("Team"), _ownUin(), {_otherUin()})
                     .id;
        // The group was written straight into the server's store, not made by either device, so
        // both read their rosters before they create tasks in it.
        TestAsync::run(_w->chat().syncConversationRoster());
        TestAsync::run(_other->chat().syncConversationRoster());
        ChatService &mine = _w->chat();
        ChatService &theirs = _other->chat();
        _mineOverdue = _task(theirs, QStringLiteral("Fix the build"), _ownUin(), true);
        _closed = _task(mine, QStringLiteral("Write notes"), _otherUin(), true);
        // This task was created past due as well. Closing it is what should keep it out of the
        // overdue list, so the pastDue flag above is part of the test.
        TestAsync::run(mine.updateTaskStatus(_closed, 3));
        _toClaim = _task(theirs, QStringLiteral("Order pizza"), std::nullopt, true);
        _ownToClaim = _task(mine, QStringLiteral("Book a room"), std::nullopt, false);
        _othersOnly = _task(theirs, QStringLiteral("Their chores"), _otherUin(), true);
        _setByMe = _task(mine, QStringLiteral("Review the plan"), _otherUin(), false);
        // Three of the six tasks were made on the other device. Fetching them now lets the
        // screen's first load list them without waiting for notices.
        TestAsync::run(mine.syncTasks());
    }

    // Opens the page with the given initial properties and polls for up to 1000 × 10 ms, ten
    // seconds of real time. Both a page that did not open and a load that did not end give
    // nullptr, so one QVERIFY in the caller covers the two.
    TasksScreenViewModel *_open(QVariantMap properties = {})
    {
        auto *model = _w->open<TasksScreenViewModel>(QStringLiteral("qrc:/Talvo/Tasks/TasksScreen.qml"), std::move(properties));
        for (int i = 0; model && model->loading() && i < 1000; ++i) {
            QTest::qWait(10);
        }
        return model && !model->loading() ? model : nullptr;
    }

    // Switches through the tab control itself, as a user would. A failed QVERIFY leaves only this
    // helper: the test is marked as failed, but the caller runs on.
    void _showTab(int tab)
    {
        QQuickItem *tabs = QmlTestSupport::findItem(_w->window(), QStringLiteral("tasksTabs"));
        QVERIFY(tabs);
        tabs->setProperty("currentIndex", tab);
    }

    // The button's object name carries no task id, so the search starts from the row, whose name
    // does. It gives nullptr while the row or its button does not exist yet, so callers have to
    // retry.
    QQuickItem *_takeInWorkButton(qint64 task) const
    {
        QQuickItem *row = QmlTestSupport::findItem(_w->window(), QStringLiteral("taskRow-%1").arg(task));
        if (!row) {
            return nullptr;
        }
        for (QQuickItem *item : row->findChildren<QQuickItem *>()) {
            if (item->objectName() == u"takeInWorkButton") {
                return item;
            }
        }
        return nullptr;
    }

    // Lets the quiet time of the reload pass until the condition holds.
    template<typename Condition>
    bool _settle(Condition condition)
    {
        // Each round moves the fake clock by 20 ms and lets real events run for 10 ms, at most 4 s
        // and 2 s in sum. Small steps matter: a notice arrives in real time, and a single jump
        // made before it would not count towards the quiet time it starts. A condition that
        // already holds moves nothing.
        for (int i = 0; i < 200 && !condition(); ++i) {
            _clock().advance(20ms);
            QTest::qWait(10);
        }
        return condition();
    }

private Q_SLOTS:
    // Qt Quick Controls takes its style when the first control is loaded, so this has to run
    // before a page opens.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _w = std::make_unique<ListScreenWorld>();
        _other = _w->otherAccount(QStringLiteral("Other"));
    }

    void cleanup()
    {
        _other.reset();
        _w.reset();
    }

    // Before any task exists every tab shows its own placeholder.
    void emptyTabsShowTheirPlaceholders_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ru") << QStringLiteral("ru");
    }
    void emptyTabsShowTheirPlaceholders()
    {
        QFETCH(QString, language);
        ListScreenWorld::showIn(language);
        TasksScreenViewModel *model = _open();
        QVERIFY(model);
        for (int tab = 0; tab < 4; ++tab) {
            _showTab(tab);
            QQuickItem *placeholder = QmlTestSupport::findItem(_w->window(), QStringLiteral("tasksPlaceholder-%1").arg(tab));
            QVERIFY(placeholder);
            // The item can be found before it is shown, so its visibility is awaited rather than
            // checked once.
            QTRY_VERIFY(placeholder->isVisible());
            QTest::qWait(300); // the tab indicator slides
            QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("tasks-empty-%1-%2").arg(tab).arg(language));
        }
        const QVariantMap first = model->placeholders().at(0).toMap();
        QCOMPARE(first.value("title").toString(),
                 language == u"en" ? QStringLiteral("No tasks yet") : QStringLiteral("Задач пока нет"));
        QCOMPARE(model->title(), language == u"en" ? QStringLiteral("Tasks") : QStringLiteral("Задачи"));
        // The page was opened without a parent conversation, and a task needs one to be created
        // in.
        QVERIFY(!model->canCreate());
    }

    // A task assigned to me and overdue is in "Mine" and "Overdue"; a closed one in "Closed" only.
    void tabsHoldTheirTasks_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ru") << QStringLiteral("ru");
    }
    void tabsHoldTheirTasks()
    {
        QFETCH(QString, language);
        _seed();
        ListScreenWorld::showIn(language);
        TasksScreenViewModel *model = _open();
        QVERIFY(model);
        // The labels below count 1 + 2 + 3 + 1 = 7 for six tasks, because _mineOverdue is in two
        // lists. The overdue list also holds _othersOnly, in which this account has no role, while
        // _ownToClaim is only "From me": owning a task does not make it "Mine".
        QCOMPARE(ids(model->list(0)), QList<qint64>{_mineOverdue});
        QCOMPARE(ids(model->list(1)), sorted({_ownToClaim, _setByMe}));
        QCOMPARE(ids(model->list(2)), sorted({_mineOverdue, _toClaim, _othersOnly}));
        QCOMPARE(ids(model->list(3)), QList<qint64>{_closed});
        if (language == u"en") {
            QCOMPARE(model->tabLabels(), (QStringList{"Mine (1)", "From me (2)", "Overdue (3)", "Closed (1)"}));
        } else {
            QCOMPARE(model->tabLabels(), (QStringList{"Мне (1)", "От меня (2)", "Просроченные (3)", "Закрытые (1)"}));
        }
        for (int tab = 0; tab < 4; ++tab) {
            _showTab(tab);
            QTest::qWait(300); // the tab indicator slides
            QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("tasks-tab-%1-%2").arg(tab).arg(language));
        }
    }

    // An unassigned open task offers "Take in work" instead of the status menu, also to its owner;
    // "Canceled" only to the owner; someone else's task neither opens nor has a menu.
    void rowsOfferWhatTheUserMayDo()
    {
        _seed();
        TasksScreenViewModel *model = _open();
        QVERIFY(model);
        const TaskRow *claim = rowOf(model->list(2), _toClaim);
        QVERIFY(claim);
        QVERIFY(claim->claimable);
        QVERIFY(claim->subtitle.contains(QStringLiteral("Open to claim")));
        const TaskRow *own = rowOf(model->list(1), _ownToClaim);
        QVERIFY(own && own->claimable && own->subtitle.contains(QStringLiteral("Owner")));
        // Four entries for a task this account set, three for one it was only assigned. The two
        // empty menus have different reasons: _othersOnly gives this account no role, and _toClaim
        // shows its button instead.
        QCOMPARE(model->statusMenu(_setByMe).size(), 4);
        QCOMPARE(model->statusMenu(_mineOverdue).size(), 3);
        QVERIFY(model->statusMenu(_othersOnly).isEmpty());
        QVERIFY(model->statusMenu(_toClaim).isEmpty());

        // The refused open must leave the stack as it is. The page's id is compared afterwards
        // too, so a page pushed late by the first call could not pass for the second one.
        const int depth = _w->depth();
        model->open(_othersOnly);
        QCOMPARE(_w->depth(), depth);
        model->open(_mineOverdue);
        QTRY_COMPARE(_w->depth(), depth + 1);
        QCOMPARE(_w->topPage()->property("conversationId").toLongLong(), _mineOverdue);
        QCOMPARE(_w->topPage()->property("title").toString(), QStringLiteral("Fix the build"));

        // Taking the task through the button moves it to "Mine" once the reload's quiet time passed.
        _showTab(2);
        // The tab's rows are made once the view lays out, which a slow machine does frames later.
        QQuickItem *button = nullptr;
        // The lookup is part of the condition, so every retry searches anew; a button looked up
        // once beforehand could stay nullptr.
        QTRY_VERIFY_WITH_TIMEOUT((button = _takeInWorkButton(_toClaim)) && button->isVisible(), 10000);
        // Emits the signal directly instead of sending a mouse press, so the button's place in the
        // window does not matter.
        QMetaObject::invokeMethod(button, "clicked");
        QVERIFY(_settle([&] { return ids(model->list(0)).contains(_toClaim); }));
        // Claiming does not change the due time, so the task stays in the overdue list and only
        // loses its offer. The row is looked up again because the reload may have replaced the
        // earlier one.
        QVERIFY(!rowOf(model->list(2), _toClaim)->claimable);
    }

    // Typing a UIN finds the tasks that user set or takes; typing a task's id finds it.
    void searchFindsByUinAndId()
    {
        _seed();
        TasksScreenViewModel *model = _open();
        QVERIFY(model);
        // The lists are compared without a wait, so a query must take effect within setQuery(),
        // unlike a reload. _ownToClaim drops out here: this account owns it and nobody is
        // assigned, so the other UIN occurs on neither side.
        model->setQuery(QString::number(_otherUin()));
        QCOMPARE(ids(model->list(1)), QList<qint64>{_setByMe});
        QCOMPARE(ids(model->list(0)), QList<qint64>{_mineOverdue});
        // The leading blanks must not spoil the match. Only containment is asked for, so another
        // row whose data holds the same digits would not break the test.
        model->setQuery(QStringLiteral("  ") + QString::number(_ownToClaim));
        QVERIFY(ids(model->list(1)).contains(_ownToClaim));
        model->setQuery(QStringLiteral("no such words"));
        QCOMPARE(model->tabLabels().at(0), QStringLiteral("Mine (0)"));
        // The flag lets the page tell a search without hits from a list that has no tasks.
        QVERIFY(model->placeholders().at(0).toMap().value("searching").toBool());
    }

    // A new stored task shows only once the notices have been quiet for 80 ms.
    void reloadsWaitForQuietNotices()
    {
        _seed();
        TasksScreenViewModel *model = _open();
        QVERIFY(model);
        const qint64 added = _task(_other->chat(), QStringLiteral("Late one"), _ownUin(), false);
        // Waits until the task is in this account's store. Without this step the next check could
        // pass merely because the task had not arrived, and would prove nothing about the delay.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto stored = TestAsync::run(_w->chat().getTaskConversations(std::nullopt));
                return std::any_of(stored.cbegin(), stored.cend(), [&](const LocalConversation &t) { return t.conversationId() == added; });
            }(),
            10000);
        // This is real time: events are handled, but the fake clock stands still, so the quiet
        // time cannot end here.
        QTest::qWait(50);
        QVERIFY(!ids(model->list(0)).contains(added));
        _clock().advance(80ms);
        QTRY_VERIFY(ids(model->list(0)).contains(added));
    }

    void titleFollowsTheMode_data()
    {
        QTest::addColumn<qint64>("parent");
        QTest::addColumn<QString>("parentTitle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("canCreate");
        // Parent 0 means no parent: a plain title and no creating. With a parent the title is
        // appended, and an empty one falls back to "Chats". The id 5 need not exist, since the
        // model gets no chat service.
        QTest::newRow("every conversation") << qint64(0) << QString() << "Tasks" << false;
        QTest::newRow("a parent") << qint64(5) << "Team" << "Tasks: Team" << true;
        QTest::newRow("a parent without title") << qint64(5) << QString() << "Tasks: Chats" << true;
    }
    void titleFollowsTheMode()
    {
        QFETCH(qint64, parent);
        QFETCH(QString, parentTitle);
        QFETCH(QString, title);
        QFETCH(bool, canCreate);
        TasksScreenViewModel model;
        model.setProperty("parentConversationId", parent);
        model.setProperty("parentTitle", parentTitle);
        QCOMPARE(model.title(), title);
        QCOMPARE(model.canCreate(), canCreate);
        QVERIFY(model.loading()); // no chat service: the progress indicator
    }

    // In a parent's list the dialog offers that parent's people (open to claim only in a group),
    // and the new task opens at once.
    void creatingInAParentOpensTheNewTask_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("group") << true;
        QTest::newRow("private") << false;
    }
    void creatingInAParentOpensTheNewTask()
    {
        QFETCH(bool, group);
        // The flag also picks the language, so the two rows cover the dialog's texts in both.
        ListScreenWorld::showIn(group ? QStringLiteral("en") : QStringLiteral("ru"));
        _seed();
        const qint64 parent = group ? _group : TestAsync::run(_w->chat().startPm(_otherUin(), {.title = QStringLiteral("Other")})).conversationId;
        TasksScreenViewModel *model = _open({{QStringLiteral("parentConversationId"), parent},
                                             {QStringLiteral("parentTitle"), group ? QStringLiteral("Team") : QStringLiteral("Other")}});
        QVERIFY(model);
        QVERIFY(model->canCreate());
        QTest::qWait(100);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("tasks-parent-%1").arg(group ? u"group" : u"private"));
        // Becomes null by itself when the dialog is destroyed, so a closed dialog leaves no
        // dangling pointer behind.
        QPointer<TaskComposeDialogViewModel> dialog;
        // Connected before createTask(), since the dialog arrives only through this signal.
        connect(model, &TasksScreenViewModel::taskDialogRequested, this, [&dialog](TaskComposeDialogViewModel *shown) { dialog = shown; });
        const int depth = _w->depth();
        model->createTask();
        QTRY_VERIFY_WITH_TIMEOUT(dialog, 10000);
        QCOMPARE(dialog->dialogTitle(), group ? QStringLiteral("Create Task") : QStringLiteral("Новая задача"));
        QCOMPARE(dialog->confirmLabel(), group ? QStringLiteral("Create") : QStringLiteral("Создать"));
        const QStringList entries = dialog->assigneeEntries();
        QCOMPARE(entries.first(), group ? QStringLiteral("Open to claim") : QStringLiteral("Я"));
        // Three in the group: open to claim and its two members. Two in the private chat: only its
        // two people, so the user comes first.
        QCOMPARE(entries.size(), group ? 3 : 2);
        QTest::qWait(300); // the dialog fades in
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("tasks-create-%1").arg(group ? u"group" : u"private"));
        dialog->setTitle(QStringLiteral("Draw the plan"));
        dialog->confirm();
        QTRY_COMPARE_WITH_TIMEOUT(_w->depth(), depth + 1, 10000);
        QCOMPARE(_w->topPage()->property("title").toString(), QStringLiteral("Draw the plan"));
        // The new task's id is taken from the page that opened. Looking it up in the store then
        // shows that the page belongs to a task really created under this parent.
        const qint64 created = _w->topPage()->property("conversationId").toLongLong();
        const auto stored = TestAsync::run(_w->chat().getConversation(created));
        QVERIFY(stored);
        QCOMPARE(stored->parentConversationId(), std::optional<qint64>(parent));
        // The dialog finishes closing before the page goes (a popup torn down mid-transition leaks its pictures).
        QTRY_VERIFY(!_w->page()->findChild<QObject *>(QStringLiteral("taskComposeDialog")));
    }
};

TALVO_TEST_MAIN(TestTasksScreen)
#include "tst_tasksscreen.moc"
