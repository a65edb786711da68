/*
 * Runs the store's searches over one small set of messages, conversations and contacts, and checks
 * which ids come back and in what order. initTestCase builds the store once and the tests share
 * it, so a row added for one test can turn up in another; the long-query test does add a
 * conversation and a message that stay. ids() maps a kind name to a search call, which lets one
 * data table cover all the searches. The preview and matcher tests work on plain strings and do
 * not touch the store.
 */
#include "StoreFixtures.h"
#include "db/MessageStore.h"
#include "db/SearchPreview.h"
#include "db/SearchQueryMatcher.h"
#include "db/SqliteConnection.h"
#include "db/SqliteDatabase.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QMap>
#include <QTest>

#include <sqlite3.h>

using TestAsync::run;

using namespace StoreFixtures;

namespace {

// One message to store. The optional fields come last and default to null, so a plain text message
// needs only the first four values.
struct Seed
{
    // Also used as the sequence number and, times 1000 ms, as the offset from the base time, so
    // ids must rise for "newest first" to be readable from them.
    qint64 id;
    qint64 conversationId;
    // In the rows below, 0 is found by the text and link searches, 1 by the media search, 3 by the
    // file search and 4 by the voice search.
    int contentType;
    // Null is stored as an empty text, unlike the fields below, which stay unset when null.
    const char *text;
    const char *mediaRef = nullptr;
    const char *previewUrl = nullptr;
    const char *previewTitle = nullptr;
    const char *previewSiteName = nullptr;
};

// Messages are stored in id order, each a second after the one before, so newer ids come first.
const std::vector<Seed> &seeds()
{
    // The rows work in groups. 1 and 2 have the same text in different conversations; 4 and 5
    // differ only for a reader who takes % literally, 6 and 7 likewise for the underscore. 10, 11
    // and 16 hold the words of 1 and 2 but sit in a hidden conversation, a task, and conversation
    // 99, which is never created, so a search that forgets one of these exclusions returns an
    // extra id.
    static const std::vector<Seed> all{
        {1, 1, 0, "quarterly report"},
        {2, 2, 0, "quarterly report"},
        {3, 3, 0, "ПРИВЕТ Мир"},
        {4, 1, 0, "price 50% off"},
        {5, 1, 0, "price 500 units"},
        {6, 2, 0, "file_1.txt"},
        {7, 2, 0, "fileX1.txt"},
        {8, 1, 0, "read this", nullptr, "https://news.example", "Big News", "News"},
        {9, 2, 0, "see HTTPS://docs.example/page"},
        {10, 4, 0, "quarterly report hidden"},
        {11, 5, 0, "quarterly report in task"},
        {12, 1, 1, "look", "cat"},
        {13, 2, 3, nullptr, "doc"},
        {14, 1, 4, nullptr, "voice1"},
        {15, 6, 0, "orphan title"},
        {16, 99, 0, "quarterly report without conversation"},
    };
    return all;
}

// Sorting steps each cached newest-first statement has taken, keyed by its text.
QCoro::Task<QMap<QByteArray, int>> sortsOfNewestFirstReads(LocalDatabase &database)
{
    // The statements belong to the connection, so they are walked inside a job that is handed it.
    // sqlite3_next_stmt lists only those still prepared, which is why the searches have to run
    // shortly before this.
    auto job = database.db()->run([](SqliteConnection &db) {
        QMap<QByteArray, int> found;
        for (sqlite3_stmt *statement = sqlite3_next_stmt(db.handle(), nullptr); statement;
             statement = sqlite3_next_stmt(db.handle(), statement)) {
            const QByteArray sql(sqlite3_sql(statement));
            // The first text marks the message searches, the second the conversation lists.
            // Changing the alias or the wording of those queries makes them drop out here, which
            // the count in newestFirstReadsNeedNoSort is there to notice.
            const bool newestFirst = sql.contains("ORDER BY m.created_at DESC") || sql.contains("ORDER BY updated_at DESC");
            // The image and video search reads two content types, and an index ordered by type
            // first cannot give both merged by date, so it has to sort and is left out.
            if (newestFirst && !sql.contains("m.content_type IN (1, 2)")) {
                // The last argument 0 reads the counter without resetting it, so the figure covers
                // all runs since the statement was prepared, including those of earlier tests.
                found.insert(sql, sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_SORT, 0));
            }
        }
        return found;
    });
    co_return co_await job;
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase, shared by all tests that need a store.
    std::unique_ptr<TestStore> _test;

    // Runs the search named by kind and returns the ids in the order the search gave them: message
    // ids, conversation ids, or the uin for contacts. The kind has to match one of the branches,
    // because an unknown one gives an empty list, which is just what several rows expect.
    QStringList ids(const QString &kind, const QString &query)
    {
        MessageStore &s = _test->store();
        QStringList found;
        // The five message searches return the same hit type, so they share this; conversations
        // and contacts have types of their own.
        const auto addHits = [&](const QList<LocalMessageSearchHit> &hits) {
            for (const auto &hit : hits) {
                found << QString::number(hit.message().messageId());
            }
        };
        if (kind == "conversations") {
            for (const auto &c : run(s.searchConversations(query))) {
                found << QString::number(c.conversationId());
            }
        } else if (kind == "tasks") {
            for (const auto &c : run(s.searchTaskConversations(query))) {
                found << QString::number(c.conversationId());
            }
        } else if (kind == "contacts") {
            for (const auto &c : run(s.searchContacts(query))) {
                found << c.uin();
            }
        } else if (kind == "text") {
            addHits(run(s.searchMessagesGlobal(query, me)));
        } else if (kind == "link") {
            addHits(run(s.searchLinkMessagesGlobal(query, me)));
        } else if (kind == "media") {
            addHits(run(s.searchMediaMessagesGlobal(query, me)));
        } else if (kind == "file") {
            addHits(run(s.searchFileMessagesGlobal(query, me)));
        } else if (kind == "voice") {
            addHits(run(s.searchVoiceMessagesGlobal(query, me)));
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _test = std::make_unique<TestStore>();
        MessageStore &s = _test->store();
        // The peer uin is that of the first contact below, and also the sender of all the seeded
        // messages.
        run(s.upsertConversation(1, QStringLiteral("Alice"), 0, {.peerUin = "201"}));
        run(s.upsertConversation(2, QStringLiteral("Bob"), 1));
        run(s.upsertConversation(3, QStringLiteral("ПРОЕКТ Альфа"), 1));
        run(s.upsertConversation(4, QStringLiteral("Hidden"), 1));
        // A title of blanks only, to see what a hit shows when there is no usable title.
        run(s.upsertConversation(6, QStringLiteral("  "), 1));
        // The title and the description share no word, so the two task rows in the table each
        // prove a different column is searched.
        run(s.upsertTaskConversation(5, 2, QStringLiteral("Report task"), me, std::nullopt, 1, std::nullopt,
                                     QStringLiteral("Quarterly numbers"), std::nullopt, QDateTime::fromMSecsSinceEpoch(base),
                                     QDateTime::fromMSecsSinceEpoch(base)));
        for (const Seed &seed : seeds()) {
            auto fields = TestStore::message(seed.id, seed.conversationId, seed.id, seed.text ? QString::fromUtf8(seed.text) : QString(),
                                             seed.contentType, base + seed.id * 1000, QStringLiteral("201"))
                              .fields();
            // Keeps "not set" apart from "empty": a null pointer becomes nullopt, not an empty
            // string.
            const auto text = [](const char *value) { return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt; };
            fields.mediaRef = text(seed.mediaRef);
            fields.linkPreviewUrl = text(seed.previewUrl);
            fields.linkPreviewTitle = text(seed.previewTitle);
            fields.linkPreviewSiteName = text(seed.previewSiteName);
            run(s.insertMessage(LocalMessage(fields)));
        }
        // One reaction, by the user who searches, so a hit on message 12 has to report a count of
        // 1 and that it is their own.
        run(s.setMessageReaction(1, 12, me, QStringLiteral("👍"), true));
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "cat", .mimeType = "image/png", .fileName = "cat.png"})));
        // A Russian name in mixed case with a capital extension: SQLite's own LIKE folds only
        // ASCII letters, so finding it by "отчёт" needs Unicode folding.
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "doc", .mimeType = "application/pdf", .fileName = "Отчёт.PDF"})));
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "voice1", .mimeType = "audio/wav"})));
        run(s.upsertContact("201", "Алиса Иванова", "alice", false, true, std::nullopt));
        run(s.upsertContact("202", "Bob Smith", "bobby", false, false, std::nullopt));
        RawSqlite raw(_test->databasePath());
        // Hides the conversation directly in the file over a second connection, after its message
        // is in, so the message exists and only the flag keeps it out of the results.
        raw.exec("UPDATE conversations SET hidden = 1 WHERE conversation_id = 4");
    }

    void cleanupTestCase() { _test.reset(); }

    // Each row gives a kind, a query and the exact ids in order. Words are separated by blanks,
    // may occur in different columns of the same hit, and must all occur.
    void finds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *name, const char *kind, const char *query, QStringList expected) {
            QTest::newRow(name) << QString::fromUtf8(kind) << QString::fromUtf8(query) << expected;
        };
        // "alice" is the title of conversation 1 and "report" is in the text, so only message 1
        // has both. Message 2 has the same text and the same sender, whose user name is alice, yet
        // is not expected: the sender's name is not searched.
        row("words in different columns", "text", "alice report", {"1"});
        row("every word must occur", "text", "report bob", {"2"});
        row("newest first", "text", "quarterly report", {"2", "1"});
        row("russian capitals, lower-case query", "text", "привет", {"3"});
        row("russian capitals, mixed-case query", "text", "ПРИВЕТ мИр", {"3"});
        row("russian conversation title", "text", "альфа", {"3"});
        row("mixed case ascii", "text", "QuArTeRlY", {"2", "1"});
        // The query goes into a LIKE pattern unescaped: "50%" asks for 50 followed by anything, so
        // "price 500 units" matches too and, being newer, comes first.
        row("percent stays a wildcard", "text", "50%", {"5", "4"});
        // The underscore stands for any one character, so fileX1.txt is found along with
        // file_1.txt.
        row("underscore matches one character", "text", "file_1", {"7", "6"});
        // Message 8 has "News" only in its link preview. The next row finds the same message
        // through the link search.
        row("text search skips link previews", "text", "news", {});
        row("link by preview", "link", "big news", {"8"});
        row("link by address in the text", "link", "docs", {"9"});
        row("address in the text is also text", "text", "docs.example", {"9"});
        row("hidden conversations never", "text", "hidden", {});
        row("task conversations never", "text", "task", {});
        row("message without a conversation", "text", "without", {});
        // "cat" comes from the file name cat.png and "look" from the caption, so the words are
        // matched over both.
        row("image by file name and caption", "media", "cat look", {"12"});
        row("image by mime type", "media", "IMAGE/PNG", {"12"});
        row("file by russian name in capitals", "file", "отчёт", {"13"});
        row("file by type", "file", "pdf", {"13"});
        row("voice by conversation title", "voice", "alice", {"14"});
        row("voice by mime type", "voice", "audio", {"14"});
        row("conversation by title", "conversations", "alice", {"1"});
        row("conversation by peer", "conversations", "201", {"1"});
        row("conversation by russian title", "conversations", "проект", {"3"});
        row("hidden conversation", "conversations", "hidden", {});
        row("tasks are not conversations", "conversations", "report task", {});
        row("task by description", "tasks", "quarterly", {"5"});
        row("task by title", "tasks", "REPORT", {"5"});
        row("contact by russian name", "contacts", "алиса", {"201"});
        row("contact by user name", "contacts", "ALICE", {"201"});
        row("contact by two words", "contacts", "smith bob", {"202"});
        row("contact by uin", "contacts", "202", {"202"});
        for (const char *kind : {"conversations", "contacts", "tasks", "text", "link", "media", "file", "voice"}) {
            // A query of blanks holds no word, and each search must then return nothing, not
            // everything. SearchQueryMatcher answers the other way round and accepts a blank
            // query.
            QTest::addRow("blank query, %s", kind) << QString::fromUtf8(kind) << QStringLiteral(" \t ") << QStringList();
        }
    }

    void finds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Compares lists, not sets, so the order counts as well.
        QCOMPARE(ids(kind, query), expected);
    }

    // Checks what a hit carries besides the message: title, type and peer of the conversation, the
    // sender's name, reactions and the preview line. The preview joins the parts that are set with
    // a bullet.
    void hitsCarryTheirConversation()
    {
        MessageStore &s = _test->store();
        const auto image = run(s.searchMediaMessagesGlobal(QStringLiteral("cat"), me));
        QCOMPARE(image.size(), 1);
        QCOMPARE(image[0].conversationTitle(), QStringLiteral("Alice"));
        QCOMPARE(image[0].peerUin(), std::optional<QString>("201"));
        QCOMPARE(image[0].conversationType(), 0);
        // File name, caption, then mime type.
        QCOMPARE(image[0].previewText(), QStringLiteral("cat.png \u2022 look \u2022 image/png"));
        QCOMPARE(image[0].message().reactions(), QList<LocalReactionSummary>{LocalReactionSummary({"👍", 1, true})});
        QCOMPARE(image[0].senderName(), std::optional<QString>(QStringLiteral("Алиса Иванова")));
        const auto link = run(s.searchLinkMessagesGlobal(QStringLiteral("news"), me));
        // Title, site name, address, then the message text; the word was found in the preview, but
        // the text is still shown.
        QCOMPARE(link[0].previewText(), QStringLiteral("Big News \u2022 News \u2022 https://news.example \u2022 read this"));
        const auto untitled = run(s.searchMessagesGlobal(QStringLiteral("orphan"), me));
        // Conversation 6 has a title of blanks, so its id with a # in front stands in for it.
        QCOMPARE(untitled[0].conversationTitle(), QStringLiteral("#6"));
        QCOMPARE(untitled[0].previewText(), QStringLiteral("orphan title"));
    }

    // Newest-first reads walk an index in order and stop at their limit: none of them sorts every
    // row it could return, except the image and video search, which sorts the two types' rows.
    void newestFirstReadsNeedNoSort()
    {
        MessageStore &s = _test->store();
        // Runs each search once so that its statement is prepared and has a sort counter to look
        // at; the results do not matter here.
        run(s.searchMessagesGlobal(QStringLiteral("report"), me));
        run(s.searchLinkMessagesGlobal(QStringLiteral("news"), me));
        run(s.searchMediaMessagesGlobal(QStringLiteral("cat"), me));
        run(s.searchFileMessagesGlobal(QStringLiteral("pdf"), me));
        run(s.searchVoiceMessagesGlobal(QStringLiteral("audio"), me));
        run(s.searchConversations(QStringLiteral("alice")));
        run(s.searchTaskConversations(QStringLiteral("report")));
        run(s.getConversations());
        const auto sorts = run(sortsOfNewestFirstReads(_test->database()));
        // Guards against checking nothing. Four message searches (text, link, file, voice), the
        // conversation search, the task search and the conversation list make seven different
        // texts.
        QVERIFY(sorts.size() >= 7);
        for (auto it = sorts.cbegin(); it != sorts.cend(); ++it) {
            // The failure message is the SQL itself, which shows the statement that had to sort.
            QVERIFY2(it.value() == 0, it.key().constData());
        }
    }

    // A long pasted text still searches: every word of it must occur, however many there are,
    // in every search.
    void aLongPastedQueryStillSearches()
    {
        MessageStore &s = _test->store();
        // Four-letter words of letters that none of the other queries holds all of.
        const QString letters = QStringLiteral("ghjkmqvxyz");
        QStringList words;
        for (int i = 0; i < 5000; ++i) {
            QString word;
            // Writes i as four digits, lowest first, and turns each digit into a letter: 123 gives
            // 3, 2, 1, 0 and so "kjhg". Four digits are enough for 5000 numbers, so no word occurs
            // twice.
            for (int n = i, place = 0; place < 4; ++place, n /= 10) {
                word += letters.at(n % 10);
            }
            words << word;
        }
        const QString pasted = words.join(QLatin1Char(' '));
        // These two rows stay in the store after the test, so their letters must not match the
        // queries of other tests.
        run(s.upsertConversation(7, QStringLiteral("Zyx"), 1));
        run(s.insertMessage(TestStore::message(17, 7, 1, pasted, 0, base + 17'000, QStringLiteral("201"))));

        QCOMPARE(ids(QStringLiteral("text"), pasted), QStringList{"17"});
        // Each word has four letters, so five q's in a row occur nowhere, and one missing word
        // among 5001 must be enough to lose the hit.
        QCOMPARE(ids(QStringLiteral("text"), pasted + QStringLiteral(" qqqqq")), QStringList());
        // The message comes from the contact with user name alice, but neither its text nor its
        // conversation holds the word.
        QCOMPARE(ids(QStringLiteral("text"), QStringLiteral("alice ") + pasted), QStringList());
        for (const char *kind : {"link", "media", "file", "voice", "contacts", "tasks"}) {
            QCOMPARE(ids(QString::fromLatin1(kind), pasted), QStringList());
        }
        // The title "Zyx" holds none of the 3000 words, so the conversation can be found only if
        // what is known of its message is searched too.
        QCOMPARE(ids(QStringLiteral("conversations"), words.mid(0, 3000).join(QLatin1Char(' ')) + QStringLiteral(" zyx")),
                 QStringList{"7"});
    }

    // The expected windows follow one pattern: with the word at position p, the excerpt runs from
    // p - 28 up to p + 92, clipped to the text, with dots on each side where something was cut
    // off. Without the word, a long text is cut to 117 characters and three dots.
    void previews_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QString letters;
        for (int i = 0; i < 200; ++i) {
            letters += QChar(u'a' + (i % 26));
        }
        const QString hundred = letters.left(100);
        QString at150 = QString(200, QLatin1Char('x'));
        at150.replace(150, 3, QStringLiteral("key"));
        QString at10 = QString(200, QLatin1Char('x'));
        at10.replace(10, 3, QStringLiteral("KEY"));
        // 100 characters fit as they are, so the text comes back whole even though the word does
        // not occur in it.
        QTest::newRow("short text whole") << hundred << "zzz" << hundred;
        QTest::newRow("long text without the word") << QString(200, QLatin1Char('x')) << "key"
                                                    << QString(117, QLatin1Char('x')) + "...";
        // The word is at 150, so the window starts at 122. It would end at 242, past the 200
        // characters, so there are dots in front only.
        QTest::newRow("word near the end") << at150 << "key" << "..." + at150.mid(122);
        // Starting 28 before position 10 is not possible, so the window starts at 0 and still ends
        // at 10 + 92 = 102.
        QTest::newRow("word near the start") << at10 << "key" << at10.left(102) + "...";
        // "İ" lower-cases to two characters: the window must still sit around the word in the text.
        const QString dottedCapitals = QString(150, QChar(0x0130)) + QStringLiteral("key") + QString(47, QLatin1Char('x'));
        // In the lower-cased copy the word sits at 300, beyond the 200 characters of the text
        // itself. The position has to be brought back to 150 before the window is cut.
        QTest::newRow("longer lower case before the word") << dottedCapitals << "key" << "..." + dottedCapitals.mid(122);
        const QString dottedNearStart = QString(10, QChar(0x0130)) + QStringLiteral("KEY") + QString(187, QLatin1Char('x'));
        // In the lower-cased copy the word sits at 20; using that unchanged would end the window
        // at 112 instead of 102.
        QTest::newRow("longer lower case near the start") << dottedNearStart << "key" << dottedNearStart.left(102) + "...";
        const QString dottedWord = QString(100, QLatin1Char('x')) + QStringLiteral("\u0130stanbul") + QString(100, QLatin1Char('y'));
        QTest::newRow("word holding a longer lower case")
            << dottedWord << QStringLiteral("i\u0307stanbul") << "..." + dottedWord.mid(72, 120) + "...";
        const QString surrogates = QString::fromUcs4(U"\U00010400").repeated(80) + QStringLiteral("key") + QString(100, QLatin1Char('x'));
        // Each of the 80 letters takes two UTF-16 units, so the word is at 160 and the window
        // starts at 132, between two whole letters.
        QTest::newRow("letters outside the basic plane") << surrogates << "key" << "..." + surrogates.mid(132, 120) + "...";
        QTest::newRow("white space folded") << "  one \n\t two  " << "two" << "one two";
        QTest::newRow("empty") << "   " << "x" << "";
    }

    void previews()
    {
        QFETCH(QString, source);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // The excerpt takes a list of words; these rows pass one.
        QCOMPARE(SearchPreview::excerpt(source, {token}), expected);
    }

    void matcher_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // "inc" is only the beginning of "Incoming": a word of the query may be part of a longer
        // word, and the order is free.
        QTest::newRow("words in any order") << "Incoming  VIDEO call" << "video inc" << true;
        QTest::newRow("missing word") << "Incoming  VIDEO call" << "video out" << false;
        // No words means nothing is missing, so a blank query matches.
        QTest::newRow("blank query") << "anything" << "  \t " << true;
        QTest::newRow("russian capitals") << "ВХОДЯЩИЙ звонок" << "входящий ЗВОНОК" << true;
        QTest::newRow("across a folded blank") << "Incoming \t\n call" << "incoming call" << true;
        QTest::newRow("empty candidate") << "" << "a" << false;
    }

    void matcher()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        QCOMPARE(SearchQueryMatcher::matches(candidate, query), matches);
    }

    // normalize lower-cases, trims and folds runs of white space into one blank; tokenize gives
    // the lower-case words, and an empty list for blanks.
    void matcherWords()
    {
        QCOMPARE(SearchQueryMatcher::normalize(QStringLiteral("  Hello \t  WORLD ")), QStringLiteral("hello world"));
        QCOMPARE(SearchQueryMatcher::tokenize(QStringLiteral(" Video  Inc ")), (QStringList{"video", "inc"}));
        QCOMPARE(SearchQueryMatcher::tokenize(QStringLiteral("   ")), QStringList());
    }
};

TALVO_TEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
