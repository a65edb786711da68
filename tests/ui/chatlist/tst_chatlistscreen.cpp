#include "chat/ChatService.h"
#include "chatlist/ListScreenWorld.h"
#include "db/LocalStoredMessageInsert.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"
#include "settings/ConversationPinStore.h"
#include "ui/chatlist/ChatListScreenViewModel.h"
#include "ui/shell/AppNavigator.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 anna = 11;
constexpr qint64 team = 12;
constexpr qint64 pinnedOld = 13;
constexpr qint64 busy = 14;
constexpr qint64 silent = 15;
constexpr qint64 taskConversation = 16;

QList<qint64> screenIds(const ConversationListModel &model)
{
    QList<qint64> out;
    for (const ChatListRow &row : model.rows()) {
        out.append(row.conversationId);
    }
    return out;
}

} // namespace

// The chat list over a real chat service and the development server.
class TestChatListScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ListScreenWorld> _w;
    qint64 _saved = 0;

    MessageStore &_store() { return _w->store(); }
    ChatService &_chat() { return _w->chat(); }

    void _message(qint64 conversationId, qint64 seq, const QString &text, qint64 atMs)
    {
        const LocalMessage message({.messageId = conversationId * 100 + seq, .conversationId = conversationId, .seq = seq,
                                    .senderUin = QStringLiteral("201"), .textContent = text, .createdAtMs = atMs});
        TestAsync::run(_store().storeHistoryPage(
            TestStore::historyPage({LocalStoredMessageInsert({.message = message})}), _w->device().uin()));
    }

    void _seed()
    {
        const qint64 now = _w->world().fake.clock.nowMs();
        _saved = TestAsync::run(_chat().startSavedMessages()).conversationId;
        TestAsync::run(_store().upsertContact(QStringLiteral("201"), QStringLiteral("Anna Petrova"), QStringLiteral("anna"),
                                              false, true, std::nullopt));
        TestAsync::run(_store().upsertConversation(anna, QStringLiteral("anna-old"), 0, {.peerUin = QStringLiteral("201")}));
        _message(anna, 1, QStringLiteral("See you at nine"), now - 5 * 60'000);
        TestAsync::run(_store().upsertConversation(team, QStringLiteral("Design team"), 1, {.groupRole = 2}));
        _message(team, 1, QStringLiteral("__image_message__"), now - 2 * 24 * 3'600'000);
        TestAsync::run(_store().upsertConversation(pinnedOld, QStringLiteral("Old friend"), 0, {.peerUin = QStringLiteral("202")}));
        _message(pinnedOld, 1, QStringLiteral("Long time no see"), now - 30LL * 24 * 3'600'000);
        TestAsync::run(_store().upsertConversation(busy, QStringLiteral("News bot"), 0,
                                                   {.peerUin = QStringLiteral("203"), .isBot = true}));
        _message(busy, 1, QStringLiteral("Daily digest"), now - 60 * 60'000);
        for (int i = 0; i < 120; ++i) {
            TestAsync::run(_store().incrementUnread(busy));
        }
        TestAsync::run(_store().upsertConversation(silent, QStringLiteral("Quiet"), 0, {.peerUin = QStringLiteral("204")}));
        TestAsync::run(_store().upsertTaskConversation(taskConversation, team, QStringLiteral("Review"), _w->device().uin(), std::nullopt, 1,
                                                       std::nullopt, QStringLiteral("Slides"), std::nullopt,
                                                       QDateTime::fromMSecsSinceEpoch(now),
                                                       QDateTime::fromMSecsSinceEpoch(now)));
        TestAsync::run(_chat().setConversationPinned(pinnedOld, true));
    }

    ChatListScreenViewModel *_open() { return _w->open<ChatListScreenViewModel>(QStringLiteral("qrc:/Talvo/ChatList/ChatListScreen.qml")); }

    QObject *_popup(const QString &name) const { return _w->page()->findChild<QObject *>(name); }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _w = std::make_unique<ListScreenWorld>();
        _seed();
    }

    void cleanup()
    {
        _w.reset();
    }

    void listsSavedPinnedThenLatestWithoutTasks_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("photo");
        QTest::newRow("en") << "en" << "Photo";
        QTest::newRow("ru") << "ru" << "Фото";
    }
    void listsSavedPinnedThenLatestWithoutTasks()
    {
        QFETCH(QString, language);
        QFETCH(QString, photo);
        ListScreenWorld::showIn(language);
        auto typist = _w->otherAccount(QStringLiteral("Typist"));
        const qint64 typing = TestAsync::run(_chat().startPm(typist->uin().toLongLong(), {.title = QStringLiteral("Tanya")})).conversationId;
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        const auto &rows = model->conversations()->rows();
        QTRY_COMPARE(screenIds(*model->conversations()), (QList<qint64>{_saved, pinnedOld, anna, busy, team, silent, typing}));
        typist->chat().sendTypingStart(typing);
        QTRY_COMPARE(rows[6].subtitle, typist->uin() + (language == u"en" ? QStringLiteral(" typing...") : QStringLiteral(" печатает...")));
        QCOMPARE(rows[2].title, QStringLiteral("Anna Petrova"));
        QCOMPARE(rows[2].subtitle, QStringLiteral("See you at nine"));
        QCOMPARE(rows[4].subtitle, photo);
        QCOMPARE(rows[3].unreadCount, 120);
        QCOMPARE(int(rows[3].avatarKind), int(AppAvatarKind::Bot));
        QVERIFY(rows[1].pinned);
        QVERIFY(rows[0].savedMessages);
        QTRY_VERIFY(QmlTestSupport::findItem(_w->window(), QStringLiteral("chatRow-%1").arg(silent)));
        QTest::qWait(100);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("chatlist-") + language);
    }

    void pinningReordersAndSaysSo()
    {
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QSignalSpy notices(model, &ChatListScreenViewModel::notice);
        QSignalSpy resets(model->conversations(), &QAbstractItemModel::modelReset);
        QCOMPARE(model->actionsFor(silent).value(0).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Pin Chat"));
        model->togglePin(silent);
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Chat pinned."));
        QTRY_COMPARE(screenIds(*model->conversations()).mid(0, 3), (QList<qint64>{_saved, pinnedOld, silent}));
        QCOMPARE(model->actionsFor(silent).value(0).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Unpin Chat"));
        model->togglePin(pinnedOld);
        QTRY_COMPARE(notices.count(), 2);
        QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("Chat unpinned."));
        QTRY_COMPARE(screenIds(*model->conversations()).mid(0, 3), (QList<qint64>{_saved, silent, anna}));
        QCOMPARE(resets.count(), 0);
    }

    void savedMessagesHaveNoActionsAndAreNeverDeleted()
    {
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QVERIFY(model->actionsFor(_saved).isEmpty());
        QVERIFY(model->deleteQuestion(_saved).isEmpty());
        QSignalSpy finished(model, &ChatListScreenViewModel::deleteFinished);
        model->deleteConversation(_saved);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
    }

    void deleteQuestionsByKind_data()
    {
        QTest::addColumn<qint64>("conversation");
        QTest::addColumn<QString>("question");
        QTest::newRow("private") << anna << "Delete this chat?";
        QTest::newRow("owned group")
            << team
            << "Leave and delete this chat?\nYou own this group. Leaving removes every member and deletes the group for everyone.";
    }
    void deleteQuestionsByKind()
    {
        QFETCH(qint64, conversation);
        QFETCH(QString, question);
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QCOMPARE(model->deleteQuestion(conversation), question);
    }

    void ownedGroupWarningInRussian()
    {
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QCOMPARE(model->deleteQuestion(team),
                 QStringLiteral("Выйти и удалить этот чат?\nВы владелец этой группы. Если вы выйдете, все участники будут "
                                "удалены, а группа будет удалена у всех."));
    }

    // A channel of someone else that the user is not in: the server refuses the unsubscribe with 12.
    void refusedChannelDeleteKeepsTheRow()
    {
        auto owner = _w->otherAccount(QStringLiteral("Owner"));
        const qint64 channel = TestAsync::run(owner->chat().createChannel(QStringLiteral("News"))).conversationId;
        TestAsync::run(_store().upsertConversation(channel, QStringLiteral("News"), 2, {.channelRole = 0}));
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(screenIds(*model->conversations()).contains(channel));
        QCOMPARE(model->deleteQuestion(channel), QStringLiteral("Leave and delete this chat?"));
        QSignalSpy finished(model, &ChatListScreenViewModel::deleteFinished);
        QSignalSpy notices(model, &ChatListScreenViewModel::notice);
        model->deleteConversation(channel);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Permission denied."));
        QTest::qWait(50);
        QVERIFY(screenIds(*model->conversations()).contains(channel));
    }

    // The chat service counts a refused leave (12) of a group as left and removes it.
    void refusedGroupDeleteRemovesTheRow()
    {
        auto owner = _w->otherAccount(QStringLiteral("Owner"));
        const qint64 group = TestAsync::run(owner->chat().createGroup({}, QStringLiteral("Club"))).conversationId;
        TestAsync::run(_store().upsertConversation(group, QStringLiteral("Club"), 1, {.groupRole = 0}));
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(screenIds(*model->conversations()).contains(group));
        QSignalSpy finished(model, &ChatListScreenViewModel::deleteFinished);
        QSignalSpy notices(model, &ChatListScreenViewModel::notice);
        model->deleteConversation(group);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Chat deleted."));
        QTRY_VERIFY(!screenIds(*model->conversations()).contains(group));
    }

    // Notices that arrive while a read runs give exactly one read after it, which sees the newest
    // data; they never start reads of their own that could land out of order.
    void burstsOfNoticesGiveOneFollowUpRead()
    {
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QSignalSpy redrawn(model, &ChatListScreenViewModel::redrawn);
        TestAsync::run(_store().updateConversationTitle(silent, QStringLiteral("Quiet at last")));
        for (int i = 0; i < 20; ++i) {
            Q_EMIT ConversationPinStore::instance().notifier().changed();
        }
        const auto titleOfSilent = [&] {
            for (const ChatListRow &row : model->conversations()->rows()) {
                if (row.conversationId == silent) {
                    return row.title;
                }
            }
            return QString();
        };
        QTRY_COMPARE(redrawn.count(), 2);
        QCOMPARE(titleOfSilent(), QStringLiteral("Quiet at last"));
        QTest::qWait(50);
        QCOMPARE(redrawn.count(), 2);
    }

    void openingARowPushesItsConversation()
    {
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QVERIFY(model->openConversation(anna, QStringLiteral("Anna Petrova")));
        QTRY_COMPARE(_w->depth(), 1);
        QCOMPARE(_w->topPage()->property("conversationId").toLongLong(), anna);
        QCOMPARE(_w->topPage()->property("title").toString(), QStringLiteral("Anna Petrova"));
        QCOMPARE(_w->topPage()->property("initialMessageId").toLongLong(), 0);
    }

    void theGroupDialogOffersCandidatesAndTheNewGroupOpens_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }
    void theGroupDialogOffersCandidatesAndTheNewGroupOpens()
    {
        QFETCH(QString, language);
        ListScreenWorld::showIn(language);
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QSignalSpy requested(model, &ChatListScreenViewModel::groupDialogRequested);
        QMetaObject::invokeMethod(_w->page(), "openGroupDialog");
        QTRY_COMPARE(requested.count(), 1);
        QStringList names;
        for (const QVariant &candidate : requested.at(0).at(0).toList()) {
            names.append(candidate.toMap().value(QStringLiteral("name")).toString());
        }
        // The bot and the user are left out; the contact's name wins over its conversation's title.
        QCOMPARE(names, (QStringList{QStringLiteral("Anna Petrova"), QStringLiteral("Old friend"), QStringLiteral("Quiet")}));
        QObject *dialog = _popup(QStringLiteral("createGroupDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(!dialog->property("valid").toBool());
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("create-group-") + language);

        model->createGroup(QStringLiteral("  Crew "), {});
        QTRY_COMPARE(_w->depth(), 1);
        QCOMPARE(_w->topPage()->property("title").toString(), QStringLiteral("Crew"));
        const qint64 created = _w->topPage()->property("conversationId").toLongLong();
        QTRY_VERIFY(screenIds(*model->conversations()).contains(created));
    }

    void theChannelDialogCreatesAndOpens_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }
    void theChannelDialogCreatesAndOpens()
    {
        QFETCH(QString, language);
        ListScreenWorld::showIn(language);
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QMetaObject::invokeMethod(_w->page(), "openChannelDialog");
        QObject *dialog = _popup(QStringLiteral("createChannelDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("create-channel-") + language);
        QVERIFY(!model->isValidTitle(QStringLiteral("   ")));
        model->createChannel(QStringLiteral(" Announcements "));
        QTRY_COMPARE(_w->depth(), 1);
        QCOMPARE(_w->topPage()->property("title").toString(), QStringLiteral("Announcements"));
    }

    void searchShowsEverySectionAndOpensAMessageAtIt_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("en") << "en" << QStringList{"Chats", "Contacts", "Messages", "Links", "Media", "Files", "Voice", "Tasks"};
        QTest::newRow("ru") << "ru"
                            << QStringList{"Чаты", "Контакты", "Сообщения", "Ссылки", "Медиа", "Файлы", "Голосовые", "Задачи"};
    }
    void searchShowsEverySectionAndOpensAMessageAtIt()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, sections);
        ListScreenWorld::showIn(language);
        const qint64 now = _w->world().fake.clock.nowMs();
        TestAsync::run(_store().upsertConversation(team, QStringLiteral("Alpha design team"), 1, {.groupRole = 2}));
        TestAsync::run(_store().upsertContact(QStringLiteral("205"), QStringLiteral("Alphonse"), QStringLiteral("alphonse"), false,
                                              false, std::nullopt));
        QList<LocalStoredMessageInsert> page;
        const auto add = [&](qint64 seq, int contentType, const QString &text) {
            const std::optional<QString> media =
                contentType == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("m%1").arg(seq));
            page.append(LocalStoredMessageInsert({.message = LocalMessage({.messageId = anna * 100 + seq,
                                                                           .conversationId = anna,
                                                                           .seq = seq,
                                                                           .senderUin = QStringLiteral("201"),
                                                                           .contentType = contentType,
                                                                           .textContent = text,
                                                                           .mediaRef = media,
                                                                           .createdAtMs = now - seq * 1000})}));
        };
        add(2, 0, QStringLiteral("The alpha notes are ready"));
        add(3, 0, QStringLiteral("alpha build at https://example.org/alpha"));
        add(4, 1, QStringLiteral("alpha screenshot"));
        add(5, 3, QStringLiteral("alpha plan"));
        add(6, 4, QStringLiteral("alpha memo"));
        TestAsync::run(_store().storeHistoryPage(TestStore::historyPage(page), _w->device().uin()));
        TestAsync::run(_store().upsertTaskConversation(17, team, QStringLiteral("Alpha review"), _w->device().uin(), std::nullopt, 1,
                                                       std::nullopt, std::nullopt, std::nullopt, QDateTime::fromMSecsSinceEpoch(now),
                                                       QDateTime::fromMSecsSinceEpoch(now)));
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());

        // Spaces alone keep the list.
        model->setQuery(QStringLiteral("   "));
        QVERIFY(!model->searching());
        QSignalSpy applied(model->search(), &GlobalSearchModel::applied);
        QMetaObject::invokeMethod(_w->page(), "setQueryText", Q_ARG(QVariant, QStringLiteral("alph")));
        QCOMPARE(model->query(), QStringLiteral("alph"));
        QVERIFY(model->search()->running());
        QTRY_VERIFY(applied.count() >= 1);
        QVERIFY(!model->search()->running());
        QStringList got;
        int messageRow = -1;
        const auto &rows = model->search()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].kind == SearchRow::Header) {
                got.append(rows[i].tile.title);
            }
            if (rows[i].kind == SearchRow::Message && messageRow < 0) {
                messageRow = i;
            }
        }
        QCOMPARE(got, sections);
        QTRY_VERIFY(QmlTestSupport::findItem(_w->window(), QStringLiteral("searchChat-%1").arg(team)));
        QTest::qWait(400);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("search-") + language);

        model->openSearchResult(messageRow);
        QTRY_COMPARE(_w->depth(), 1);
        QCOMPARE(_w->topPage()->property("conversationId").toLongLong(), anna);
        QCOMPARE(_w->topPage()->property("initialMessageId").toLongLong(), rows[messageRow].messageId);
    }

    // Escape in the search field closes the search and shows the list again, and the results go
    // without a warning.
    void escapeClosesTheSearch()
    {
        TestAsync::run(_store().upsertConversation(team, QStringLiteral("Alpha design team"), 1, {.groupRole = 2}));
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        _w->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_w->window()));
        QQuickItem *field = QmlTestSupport::findItem(_w->window(), QStringLiteral("listSearchField"));
        QVERIFY(field);
        field->forceActiveFocus();
        QmlTestSupport::typeText(_w->window(), QStringLiteral("alph"));
        QTRY_VERIFY(model->searching());
        QTRY_VERIFY(QmlTestSupport::findItem(_w->window(), QStringLiteral("searchChat-%1").arg(team)));
        QTest::keyClick(_w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!model->searching());
        QCOMPARE(field->property("text").toString(), QString());
        QTRY_VERIFY(!QmlTestSupport::findItem(_w->window(), QStringLiteral("searchResultsView")));
        QTRY_VERIFY(QmlTestSupport::findItem(_w->window(), QStringLiteral("chatRow-%1").arg(team)));
        QTest::qWait(200);
    }

    void aFailedSearchShowsNothingFound()
    {
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        model->setQuery(QStringLiteral("friend"));
        QTRY_VERIFY(!model->search()->running());
        QVERIFY(!model->search()->nothingFound());
        QVERIFY(model->search()->rowCount() > 0);
        // Every search of a disposed service fails.
        TestAsync::run(_chat().dispose());
        model->setQuery(QStringLiteral("friends"));
        QTRY_VERIFY(!model->search()->running());
        QVERIFY(model->search()->nothingFound());
        QCOMPARE(model->search()->rowCount(), 0);
    }

    // A query typed while an older one is searched: the older outcome never shows.
    void aSupersededQueryIsDropped()
    {
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QSignalSpy applied(model->search(), &GlobalSearchModel::applied);
        model->setQuery(QStringLiteral("friend"));
        model->setQuery(QStringLiteral("quiet"));
        QTRY_COMPARE(applied.count(), 1);
        QTest::qWait(50);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(model->search()->rows().value(1).tile.conversationId, silent);
    }

    // Right-click and the Menu key open a row's actions, as a long press does.
    void rightClickAndTheMenuKeyOpenTheRowsActions_data()
    {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("right click") << false;
        QTest::newRow("menu key") << true;
    }
    void rightClickAndTheMenuKeyOpenTheRowsActions()
    {
        QFETCH(bool, menuKey);
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = QmlTestSupport::findItem(_w->window(), QStringLiteral("chatRow-%1").arg(silent))));
        QVERIFY(QmlTestSupport::askContextActions(_w->window(), row, menuKey));
        QObject *sheet = _popup(QStringLiteral("chatActionsSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("conversationId").toLongLong(), silent);
        QVERIFY(!sheet->property("entries").toList().isEmpty());
        // Only the actions: the row's own click (opening the chat) does not come with them.
        QTest::qWait(200);
        QCOMPARE(_w->depth(), 0);
    }

    // The page itself: saved messages cannot be swiped and have an empty sheet; a cancelled
    // delete brings the swiped row back.
    void savedMessagesStayAndACancelledDeleteSpringsBack()
    {
        ChatListScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(QmlTestSupport::findItem(_w->window(), QStringLiteral("chatRow-%1").arg(silent)));
        QQuickItem *saved = QmlTestSupport::findItem(_w->window(), QStringLiteral("chatRow-%1").arg(_saved));
        QVERIFY(saved);
        QVERIFY(!saved->property("swipe").value<QObject *>()->property("enabled").toBool());
        QMetaObject::invokeMethod(saved, "longPressed");
        QObject *sheet = _popup(QStringLiteral("chatActionsSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("entries").toList().size(), 0);
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());

        QQuickItem *row = QmlTestSupport::findItem(_w->window(), QStringLiteral("chatRow-%1").arg(silent));
        QObject *swipe = row->property("swipe").value<QObject *>();
        QVERIFY(swipe->property("enabled").toBool());
        QQmlExpression open(qmlContext(row), row, QStringLiteral("swipe.open(SwipeDelegate.Right)"));
        open.evaluate();
        QVERIFY(!open.hasError());
        QTRY_COMPARE(swipe->property("position").toDouble(), -1.0);
        QMetaObject::invokeMethod(_w->page(), "askDelete", Q_ARG(QVariant, silent), Q_ARG(QVariant, QVariant::fromValue(row)));
        QObject *confirm = _popup(QStringLiteral("deleteChatDialog"));
        QTRY_VERIFY(confirm->property("opened").toBool());
        QMetaObject::invokeMethod(confirm, "reject");
        QTRY_COMPARE(swipe->property("position").toDouble(), 0.0);
        QVERIFY(screenIds(*model->conversations()).contains(silent));
    }
};

TALVO_TEST_MAIN(TestChatListScreen)
#include "tst_chatlistscreen.moc"
