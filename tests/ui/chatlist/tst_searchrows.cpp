/*
 * Checks how global search results become one flat list of rows, in which a section header is
 * followed by the tiles of that section. The helpers build hits, tasks and a set of lookup
 * callbacks with predictable answers, so an avatar path in a result tells which callback produced
 * it. Some tests pass whole results through searchRows and look at the headers or at the single
 * tile after a header. Others call the functions that make contact subtitles, task titles and task
 * subtitles directly.
 */
#include "support/TestRegistry.h"
#include "ui/chatlist/ChatGlobalSearchResults.h"

#include <QTest>

namespace {

const QString searchSelf = QStringLiteral("100");

// The two avatar callbacks answer differently on purpose: "/a/" plus the uin for a person, a fixed
// "/g" for a conversation. A tile that asked the wrong one would show the other path.
SearchRowSources sources()
{
    return SearchRowSources{.ownUin = searchSelf,
                            .conversationRow =
                                [](const LocalConversation &c) {
                                    ChatListRow row;
                                    row.conversationId = c.conversationId();
                                    row.title = c.title().value_or(QString());
                                    return row;
                                },
                            .avatarPathForUin = [](const QString &uin) { return QStringLiteral("/a/") + uin; },
                            .avatarPathForConversation = [](const LocalConversation &) { return QStringLiteral("/g"); },
                            .hasPrivateNote = [](const QString &uin) { return uin == u"7"; }};
}

// The title is derived from the conversation id, so conversation 8 gives "Chat 8". The message has
// no sender; tests that need one replace it through the hit's fields.
LocalMessageSearchHit hit(qint64 messageId, qint64 conversationId, int type, std::optional<QString> peer)
{
    return LocalMessageSearchHit({.message = LocalMessage({.messageId = messageId, .conversationId = conversationId}),
                                  .conversationId = conversationId,
                                  .conversationType = type,
                                  .conversationTitle = QStringLiteral("Chat %1").arg(conversationId),
                                  .peerUin = std::move(peer),
                                  .previewText = QStringLiteral("…match…")});
}

// Keeps the header titles in row order and drops the tiles, so section order can be compared
// without regard to what each section holds.
QStringList headers(const QList<SearchRow> &rows)
{
    QStringList out;
    for (const SearchRow &row : rows) {
        if (row.kind == SearchRow::Header) {
            out.append(row.tile.title);
        }
    }
    return out;
}

// The id is fixed at 77, which is where the "#77" expected for an untitled task comes from.
LocalConversation task(std::optional<QString> title, std::optional<QString> description, std::optional<QString> owner,
                       std::optional<QString> assignee)
{
    return LocalConversation({.conversationId = 77, .type = 3, .title = std::move(title), .taskOwnerUin = std::move(owner),
                              .taskAssigneeUin = std::move(assignee), .taskDescription = std::move(description)});
}

} // namespace

class TestSearchRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sectionsKeepTheirOrderWhenOnlyLaterOnesHit()
    {
        ChatGlobalSearchResults results;
        // Filled in the reverse of the expected order, and with the earlier sections empty: Links
        // must still come before Voice and Tasks, and empty sections must leave no header behind.
        results.tasks = {task(QStringLiteral("Plan"), {}, {}, {})};
        results.voice = {hit(5, 2, 0, QStringLiteral("9"))};
        results.links = {hit(6, 3, 1, {})};
        QCOMPARE(headers(searchRows(results, sources())), (QStringList{"Links", "Voice", "Tasks"}));
        // The remaining five sections are filled in the same object, so the second comparison
        // covers all eight headers.
        results.conversations = {LocalConversation({.conversationId = 1, .title = QStringLiteral("A")})};
        results.contacts = {LocalContact({.uin = QStringLiteral("7"), .serverDisplayName = QStringLiteral("Zed")})};
        results.messages = {hit(1, 1, 0, searchSelf)};
        results.media = {hit(2, 1, 2, {})};
        results.files = {hit(3, 1, 0, QStringLiteral("9"))};
        QCOMPARE(headers(searchRows(results, sources())),
                 (QStringList{"Chats", "Contacts", "Messages", "Links", "Media", "Files", "Voice", "Tasks"}));
        // Empty results must give no rows at all, not a list of bare headers.
        QVERIFY(searchRows(ChatGlobalSearchResults{}, sources()).isEmpty());
        QVERIFY(ChatGlobalSearchResults{}.isEmpty());
    }

    void messageTilesTakeTheirConversationsLook_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("avatar");
        QTest::newRow("private") << 0 << "9" << int(AppAvatarKind::Person) << "/a/9";
        // A private chat whose peer is the user is Saved Messages. It has its own avatar kind and
        // an empty path, although the callback would return "/a/100" for that uin.
        QTest::newRow("saved") << 0 << searchSelf << int(AppAvatarKind::SavedMessages) << "";
        // Groups and channels have no peer, so their picture comes from the conversation callback
        // and only the kind tells them apart.
        QTest::newRow("group") << 1 << "" << int(AppAvatarKind::Group) << "/g";
        QTest::newRow("channel") << 2 << "" << int(AppAvatarKind::Channel) << "/g";
    }
    void messageTilesTakeTheirConversationsLook()
    {
        QFETCH(int, type);
        QFETCH(QString, peer);
        QFETCH(int, kind);
        QFETCH(QString, avatar);
        ChatGlobalSearchResults results;
        // The data table writes a missing peer as an empty string; it becomes an empty optional
        // here so that the hit really carries no peer.
        results.messages = {hit(42, 8, type, peer.isEmpty() ? std::nullopt : std::optional<QString>(peer))};
        const QList<SearchRow> rows = searchRows(results, sources());
        // The Messages header and one tile. The checks below index rows[1], so the size has to be
        // confirmed first.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(int(rows[1].tile.avatarKind), kind);
        QCOMPARE(rows[1].tile.avatarPath, avatar);
        QCOMPARE(rows[1].messageId, 42);
        QCOMPARE(rows[1].tile.conversationId, 8);
        QCOMPARE(rows[1].tile.title, QStringLiteral("Chat 8"));
        QCOMPARE(rows[1].tile.subtitle, QStringLiteral("…match…"));
    }

    // A found message says who wrote it where several people write; in a private chat only the
    // user's own messages say so.
    void aMessageTileNamesItsSender_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("senderName");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("group, a contact") << 1 << "" << "201" << "Anna" << "Anna: …match…";
        // Without a sender name the prefix falls back to the uin, so the reader still sees that
        // 205 wrote it.
        QTest::newRow("group, someone unknown") << 1 << "" << "205" << "" << "UIN 205: …match…";
        // The user's uin decides the prefix: it is "You" even though no sender name is given.
        QTest::newRow("group, the user") << 1 << "" << searchSelf << "" << "You: …match…";
        QTest::newRow("channel") << 2 << "" << "201" << "Anna" << "Anna: …match…";
        // A name is available here and must still be left out, because the chat title already says
        // who the other person is.
        QTest::newRow("private, the peer") << 0 << "9" << "9" << "Nine" << "…match…";
        QTest::newRow("private, the user") << 0 << "9" << searchSelf << "" << "You: …match…";
        // Sender and user are the same here too, but with the user as peer there is nobody to tell
        // apart, so "You" is dropped.
        QTest::newRow("saved messages") << 0 << searchSelf << searchSelf << "" << "…match…";
    }
    void aMessageTileNamesItsSender()
    {
        QFETCH(int, type);
        QFETCH(QString, peer);
        QFETCH(QString, sender);
        QFETCH(QString, senderName);
        // Starts from the fields of an ordinary hit and changes only the message and the sender
        // name, keeping the title and preview text that the expectations rely on.
        LocalMessageSearchHit::Fields fields = hit(42, 8, type, peer.isEmpty() ? std::nullopt : std::optional<QString>(peer)).fields();
        fields.message = LocalMessage({.messageId = 42, .conversationId = 8, .senderUin = sender});
        fields.senderName = senderName.isEmpty() ? std::nullopt : std::optional<QString>(senderName);
        ChatGlobalSearchResults results;
        results.messages = {LocalMessageSearchHit(fields)};
        const QList<SearchRow> rows = searchRows(results, sources());
        QCOMPARE(rows.size(), 2);
        // Compares with the "subtitle" column directly, which is why that column has no QFETCH
        // above.
        QTEST(rows[1].tile.subtitle, "subtitle");
        QCOMPARE(rows[1].tile.title, QStringLiteral("Chat 8"));
    }

    void contactSubtitles_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("expected");
        QTest::newRow("username") << "anna" << "@anna";
        // A username of spaces counts as missing; otherwise the subtitle would be a bare "@".
        QTest::newRow("blank username") << "  " << "UIN 7";
    }
    void contactSubtitles()
    {
        QFETCH(QString, username);
        QFETCH(QString, expected);
        QCOMPARE(contactSearchSubtitle(LocalContact({.uin = QStringLiteral("7"), .username = username})), expected);
    }

    void taskTiles_data()
    {
        QTest::addColumn<LocalConversation>("input");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The description wins over both people and is trimmed: " Slides " becomes "Slides".
        QTest::newRow("description") << task(QStringLiteral("Plan"), QStringLiteral(" Slides "), QStringLiteral("1"), QStringLiteral("2"))
                                     << "Plan" << "Slides";
        // A description of spaces is skipped, and the assignee, 2, comes before the owner, 1.
        QTest::newRow("assignee") << task(QStringLiteral("Plan"), QStringLiteral(" "), QStringLiteral("1"), QStringLiteral("2"))
                                  << "Plan" << "UIN 2";
        // The owner is used only when there is neither a description nor an assignee.
        QTest::newRow("owner") << task(QStringLiteral("Plan"), {}, QStringLiteral("1"), {}) << "Plan" << "UIN 1";
        // Neither assignee nor owner: an empty subtitle, not "UIN " alone.
        QTest::newRow("nobody") << task({}, {}, {}, {}) << "#77" << "";
    }
    void taskTiles()
    {
        QFETCH(LocalConversation, input);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QCOMPARE(taskSearchTitle(input), title);
        QCOMPARE(taskSearchSubtitle(input), subtitle);
    }
};

TALVO_TEST_GUILESS_MAIN(TestSearchRows)
#include "tst_searchrows.moc"
