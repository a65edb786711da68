#include "support/TestRegistry.h"
#include "ui/chatlist/ChatListRows.h"
#include "ui/chatlist/ConversationListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

const QString rowsSelf = QStringLiteral("100");

LocalConversation conversation(qint64 id, int type, std::optional<QString> peer, std::optional<QString> title,
                               std::optional<qint64> atMs = std::nullopt, bool bot = false)
{
    return LocalConversation({.conversationId = id, .type = type, .peerUin = std::move(peer), .title = std::move(title),
                              .lastMessageAtMs = atMs, .isBot = bot});
}

ChatListRow row(qint64 id, const QString &title)
{
    ChatListRow made;
    made.conversationId = id;
    made.title = title;
    return made;
}

QList<qint64> ids(const ConversationListModel &model)
{
    QList<qint64> out;
    for (const ChatListRow &r : model.rows()) {
        out.append(r.conversationId);
    }
    return out;
}

} // namespace

class TestChatListRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ordersSavedThenPinnedThenLatest_data()
    {
        QTest::addColumn<QList<LocalConversation>>("input");
        QTest::addColumn<QList<qint64>>("pinned");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("saved before pinned and newer")
            << QList{conversation(1, 0, QStringLiteral("7"), {}, 9000), conversation(2, 0, rowsSelf, {}, 10),
                     conversation(3, 1, {}, QStringLiteral("G"), 8000)}
            << QList<qint64>{3} << QList<qint64>{2, 3, 1};
        QTest::newRow("two pinned keep the message order")
            << QList{conversation(1, 0, QStringLiteral("7"), {}, 100), conversation(2, 0, QStringLiteral("8"), {}, 300),
                     conversation(3, 0, QStringLiteral("9"), {}, 200)}
            << QList<qint64>{1, 2} << QList<qint64>{2, 1, 3};
        QTest::newRow("no message sorts last by id")
            << QList{conversation(9, 0, QStringLiteral("7"), {}), conversation(4, 0, QStringLiteral("8"), {}),
                     conversation(5, 0, QStringLiteral("9"), {}, 1)}
            << QList<qint64>{} << QList<qint64>{5, 4, 9};
    }
    void ordersSavedThenPinnedThenLatest()
    {
        QFETCH(QList<LocalConversation>, input);
        QFETCH(QList<qint64>, pinned);
        QFETCH(QList<qint64>, expected);
        ChatListRows::Context context{.ownUin = rowsSelf, .contactNames = {}, .pinned = QSet<qint64>(pinned.begin(), pinned.end())};
        QList<qint64> got;
        for (const auto &c : ChatListRows::sorted(input, context)) {
            got.append(c.conversationId());
        }
        QCOMPARE(got, expected);
    }

    void titles_data()
    {
        QTest::addColumn<LocalConversation>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("group with title") << conversation(5, 1, {}, QStringLiteral("Team")) << "Team";
        QTest::newRow("channel without title") << conversation(6, 2, {}, {}) << "#6";
        QTest::newRow("saved messages") << conversation(7, 0, rowsSelf, QStringLiteral("Me")) << "Saved Messages";
        QTest::newRow("deleted account") << conversation(8, 0, {}, QStringLiteral("Gone")) << "Deleted Account";
        QTest::newRow("contact name over title") << conversation(9, 0, QStringLiteral("201"), QStringLiteral("Old")) << "Anna";
        QTest::newRow("blank contact name") << conversation(10, 0, QStringLiteral("202"), QStringLiteral("Title")) << "UIN 202";
        QTest::newRow("title of a stranger") << conversation(11, 0, QStringLiteral("300"), QStringLiteral("Bob")) << "Bob";
        QTest::newRow("peer of a stranger") << conversation(12, 0, QStringLiteral("301"), {}) << "301";
    }
    void titles()
    {
        QFETCH(LocalConversation, input);
        QFETCH(QString, expected);
        // The list stores a blank contact name as "UIN " and the UIN, as it reads the contacts.
        ChatListRows::Context context{.ownUin = rowsSelf,
                                      .contactNames = {{QStringLiteral("201"), QStringLiteral(" Anna ")},
                                                       {QStringLiteral("202"), QStringLiteral("UIN 202")}},
                                      .pinned = {}};
        QCOMPARE(ChatListRows::conversationTitle(input, context), expected);
    }

    void subtitles_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image") << std::optional<QString>(QStringLiteral("__image_message__")) << "Photo";
        QTest::newRow("video") << std::optional<QString>(QStringLiteral("__video_message__")) << "Video";
        QTest::newRow("voice") << std::optional<QString>(QStringLiteral("__voice_message__")) << "Voice message";
        QTest::newRow("without a copy here")
            << std::optional<QString>(QStringLiteral("__message_without_copy__")) << "Encrypted for your other devices";
        QTest::newRow("none") << std::optional<QString>() << "";
        QTest::newRow("text") << std::optional<QString>(QStringLiteral("hi __image_message__")) << "hi __image_message__";
    }
    void subtitles()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, expected);
        QCOMPARE(ChatListRows::conversationSubtitle(text), expected);
    }

    void typingNamesTheTypist_data()
    {
        QTest::addColumn<QString>("typist");
        QTest::addColumn<QString>("expected");
        QTest::newRow("peer") << "201" << "201 typing...";
        QTest::newRow("the user elsewhere") << rowsSelf << "Saved Messages typing...";
    }
    void typingNamesTheTypist()
    {
        QFETCH(QString, typist);
        QFETCH(QString, expected);
        QCOMPARE(ChatListRows::typingSubtitle(typist, rowsSelf, QStringLiteral("Saved Messages")), expected);
    }

    void timeLabels_data()
    {
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // 15 December 2026 is a Tuesday.
        QTest::newRow("today") << 0 << "en" << "09:05";
        QTest::newRow("future") << -3 << "en" << "09:05";
        QTest::newRow("one day") << 1 << "en" << "Mon";
        QTest::newRow("six days") << 6 << "en" << "Wed";
        QTest::newRow("six days ru") << 6 << "ru" << "Ср";
        QTest::newRow("seven days") << 7 << "en" << "8.12";
        QTest::newRow("last year") << 400 << "ru" << "10.11";
    }
    void timeLabels()
    {
        QFETCH(int, daysBack);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const QDate today(2026, 12, 15);
        const QDateTime at(today.addDays(-daysBack), QTime(9, 5));
        const QLocale locale(language == u"ru" ? QLocale::Russian : QLocale::English);
        QCOMPARE(ChatListRows::formatTime(at, today, locale), expected);
        QCOMPARE(ChatListRows::formatTime(std::nullopt, today, locale), QString());
    }

    void avatarKindsAndIcons_data()
    {
        QTest::addColumn<LocalConversation>("input");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("icon");
        QTest::newRow("saved") << conversation(1, 0, rowsSelf, {}) << int(AppAvatarKind::SavedMessages) << "\ue866";
        QTest::newRow("group") << conversation(2, 1, {}, {}) << int(AppAvatarKind::Group) << "\ue7ef";
        QTest::newRow("channel") << conversation(3, 2, {}, {}) << int(AppAvatarKind::Channel) << "\uef49";
        QTest::newRow("bot") << conversation(4, 0, QStringLiteral("5"), {}, {}, true) << int(AppAvatarKind::Bot) << "\uf06c";
        QTest::newRow("person") << conversation(5, 0, QStringLiteral("5"), {}) << int(AppAvatarKind::Person) << "\ue7fd";
    }
    void avatarKindsAndIcons()
    {
        QFETCH(LocalConversation, input);
        QFETCH(int, kind);
        QFETCH(QString, icon);
        QCOMPARE(int(ChatListRows::conversationAvatarKind(input, rowsSelf)), kind);
        QCOMPARE(ChatListRows::conversationTypeIcon(input, rowsSelf), icon);
    }

    void keyedDiffMovesInsertsAndRemovesWithoutReset_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QList<qint64>>("after");
        QTest::newRow("move up") << QList<qint64>{1, 2, 3, 4} << QList<qint64>{3, 1, 2, 4};
        QTest::newRow("insert and remove") << QList<qint64>{1, 2, 3} << QList<qint64>{4, 1, 3, 5};
        QTest::newRow("reverse") << QList<qint64>{1, 2, 3, 4, 5} << QList<qint64>{5, 4, 3, 2, 1};
        QTest::newRow("to empty") << QList<qint64>{1, 2} << QList<qint64>{};
    }
    void keyedDiffMovesInsertsAndRemovesWithoutReset()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(QList<qint64>, after);
        ConversationListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ChatListRow> first;
        for (qint64 id : before) {
            first.append(row(id, QStringLiteral("old")));
        }
        model.apply(first);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QList<ChatListRow> second;
        for (qint64 id : after) {
            second.append(row(id, id == after.value(0) ? QStringLiteral("new") : QStringLiteral("old")));
        }
        model.apply(second);
        QCOMPARE(ids(model), after);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), after.isEmpty() || !before.contains(after.first()) ? 0 : 1);
        if (!after.isEmpty()) {
            QCOMPARE(model.data(model.index(0), ConversationListModel::TitleRole).toString(), QStringLiteral("new"));
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestChatListRows)
#include "tst_chatlistrows.moc"
