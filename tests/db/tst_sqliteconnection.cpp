/*
 * Tests three things about a SQLite connection: finding result columns by name, the SQL function
 * unicode_like, and the cache of prepared statements. Each test gets a new connection from init(),
 * so the cache tests begin with nothing prepared by an earlier one. They see into the cache from
 * outside, by asking SQLite which statements exist on the connection, and use numbered queries to
 * fill it. A query object lends out its statement and hands it back when destroyed, and the cache
 * tests depend on exactly when that happens.
 */
#include "db/SqliteConnection.h"
#include "platform/FormatException.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QVariant>
#include <QTest>

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace {

// Each number gives a different SQL text and so a statement of its own in the cache.
QByteArray selectNumber(int n)
{
    return "SELECT " + QByteArray::number(n) + " AS n";
}

// The statements SQLite holds prepared on the connection, whatever holds them.
QList<QByteArray> preparedStatements(const SqliteConnection &connection)
{
    // Includes statements currently lent out, so the count can exceed what the cache alone would
    // keep.
    QList<QByteArray> texts;
    for (sqlite3_stmt *statement = sqlite3_next_stmt(connection.handle(), nullptr); statement;
         statement = sqlite3_next_stmt(connection.handle(), statement)) {
        texts.append(QByteArray(sqlite3_sql(statement)));
    }
    return texts;
}

// Reads one row and hands the statement back on return, when the query object goes out of scope.
// Returns -1 when there is no row.
qint64 readNumber(SqliteConnection &connection, const QByteArray &sql)
{
    auto query = connection.query(sql);
    return query->step() ? query->integer("n") : -1;
}

} // namespace

class TestSqliteConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(_dir.isValid());
        // The file is the same for each test, but they only run SELECTs without tables, so nothing
        // carries over except the file itself.
        _connection = SqliteConnection::open(_dir.filePath(QStringLiteral("test.db")), 0);
    }

    void cleanup() { _connection.reset(); }

    // Columns are found by their names' text, wherever that text lives: one buffer reused for
    // several names, names read in any order and again, the first of two equal names, a missing one.
    void columnsAreFoundByName()
    {
        // Two columns are named a, with the values 1 and 3; a lookup has to give the first.
        auto row = _connection->query("SELECT 1 AS a, 'two' AS b, 3 AS a, NULL AS c");
        QVERIFY(row->step());
        // From the second round on, the names have been looked up before, so an answer remembered
        // from the first round is tested too.
        for (int round = 0; round < 3; ++round) {
            // One address holds "a", "b", "c" and "d" in turn. A lookup that remembered the
            // pointer and not the text would return the column of an earlier name.
            char name[8] = "a";
            QCOMPARE(row->integer(name), 1);
            std::strcpy(name, "b");
            QCOMPARE(row->text(name), QStringLiteral("two"));
            std::strcpy(name, "c");
            QCOMPARE(row->optionalInteger(name), std::nullopt);
            QCOMPARE(row->text("b"), QStringLiteral("two"));
            QCOMPARE(row->integer("a"), 1);
            // The opposite case: a known name at a new address.
            const QByteArray built = QByteArray("b");
            QCOMPARE(row->text(built.constData()), QStringLiteral("two"));
            QVERIFY_THROWS_EXCEPTION(FormatException, row->integer("d"));
            std::strcpy(name, "d");
            // The same buffer named existing columns just before, and the missing one must still
            // throw.
            QVERIFY_THROWS_EXCEPTION(FormatException, row->integer(name));
        }
    }

    // unicode_like(text, pattern) is "text lower-cased by Unicode rules LIKE pattern", a null text
    // counting as empty; each row also checks the answer against SQLite's own LIKE over the text
    // lower-cased here.
    void unicodeLikeFoldsCaseByUnicodeRules_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        const auto row = [](const char *name, const QVariant &text, const char *pattern, bool matches) {
            QTest::newRow(name) << text << QString::fromUtf8(pattern) << matches;
        };
        row("ascii capitals", QStringLiteral("Quarterly REPORT attached"), "%report%", true);
        // Only the text is lower-cased. This matches because LIKE itself ignores case for ASCII
        // letters; the Cyrillic row with a capital pattern fails for the same reason.
        row("ascii capitals in the pattern", QStringLiteral("report"), "%REPORT%", true);
        row("ascii miss", QStringLiteral("Quarterly report"), "%reports%", false);
        row("cyrillic capitals", QStringLiteral("ПРИВЕТ Мир"), "%привет мир%", true);
        row("cyrillic yo", QStringLiteral("ЁЛКА"), "%ёлка%", true);
        row("cyrillic miss", QStringLiteral("Привет"), "%пока%", false);
        row("cyrillic capitals in the pattern stay capitals", QStringLiteral("привет"), "%ПРИВЕТ%", false);
        row("ascii and cyrillic", QStringLiteral("Report Отчёт.PDF"), "%report отчёт.pdf%", true);
        // The last capital sigma becomes σ, not the final form ς: folding goes letter by letter
        // without looking at its place in the word.
        row("greek capitals", QStringLiteral("ΟΔΟΣ"), "%οδοσ%", true);
        row("kelvin sign folds to an ascii letter", QStringLiteral("\u212A"), "k", true);
        // One character becomes i plus a combining dot, so the folded text is longer than the
        // original.
        row("dotted capital i folds to two characters", QStringLiteral("\u0130stanbul"), "i\u0307stanbul", true);
        row("underscore is one cyrillic letter", QStringLiteral("ДОМ"), "д_м", true);
        // Д, О, М, А are four letters and the pattern allows three; counting bytes instead of
        // characters would upset this row and the one before.
        row("underscore is not two letters", QStringLiteral("ДОМА"), "д_а", false);
        row("percent stays a wildcard", QStringLiteral("price 500 units"), "%50%", true);
        // LIKE has no escape character unless one is given, so the backslash is an ordinary
        // character.
        row("no escape character", QStringLiteral("a\\b"), "%a\\b%", true);
        // Plain NULL LIKE '%' gives NULL in SQL; the function has to answer 1.
        row("null is empty text", QVariant(), "%", true);
        row("null holds no letter", QVariant(), "%a%", false);
        row("empty text", QStringLiteral(""), "%a%", false);
        row("number read as text", QVariant(qint64(201)), "%20%", true);
    }

    void unicodeLikeFoldsCaseByUnicodeRules()
    {
        QFETCH(QVariant, text);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        auto like = _connection->query("SELECT unicode_like(?1, ?2) AS n");
        like->bindAt(1, text);
        like->bindAt(2, pattern);
        QVERIFY(like->step());
        QCOMPARE(like->integer("n"), qint64(matches));

        // Keeps the expected values honest: SQLite's LIKE over a text lower-cased by Qt has to
        // give the same answer as the table.
        auto reference = _connection->query("SELECT ?1 LIKE ?2 AS n");
        reference->bindAt(1, text.toString().toLower());
        reference->bindAt(2, pattern);
        QVERIFY(reference->step());
        QCOMPARE(reference->integer("n"), qint64(matches));
    }

    void statementCacheHoldsABoundedNumber()
    {
        // Three times the capacity, so a cache that never dropped anything would clearly show in
        // the count.
        const int shapes = SqliteConnection::statementCacheCapacity * 3;
        for (int n = 0; n < shapes; ++n) {
            QCOMPARE(readNumber(*_connection, selectNumber(n)), n);
        }
        const QList<QByteArray> prepared = preparedStatements(*_connection);
        QCOMPARE(prepared.size(), SqliteConnection::statementCacheCapacity);
        // The ones used last are the ones kept.
        QVERIFY(prepared.contains(selectNumber(shapes - 1)));
        QVERIFY(!prepared.contains(selectNumber(0)));
    }

    void statementInUseStaysWhileOthersComeAndGo()
    {
        // Two rows, so that a statement can be left half read.
        const QByteArray frequent = "SELECT 1 AS n UNION ALL SELECT 2";
        QCOMPARE(readNumber(*_connection, frequent), 1);
        for (int n = 0; n < SqliteConnection::statementCacheCapacity * 2; ++n) {
            readNumber(*_connection, selectNumber(n));
            // Used again after each ten others, which keeps it among the most recent as long as
            // the cache holds more than ten statements.
            if (n % 10 == 0) {
                readNumber(*_connection, frequent);
            }
        }
        QVERIFY(preparedStatements(*_connection).contains(frequent));

        // A statement lent out and then pushed out of the cache is still whole until it is handed back.
        auto lent = _connection->query(frequent);
        // Stands on the first row while enough other statements run to push it out. The next step
        // must continue with row 2; a statement finalized or reset meanwhile could not.
        QVERIFY(lent->step());
        for (int n = 0; n < SqliteConnection::statementCacheCapacity + 1; ++n) {
            readNumber(*_connection, selectNumber(1000 + n));
        }
        QVERIFY(lent->step());
        QCOMPARE(lent->integer("n"), 2);
        QVERIFY(!lent->step());
    }

    void statementsAllLentOutStretchTheCacheForAWhile()
    {
        std::vector<SqliteQuery> lent;
        for (int n = 0; n < SqliteConnection::statementCacheCapacity; ++n) {
            // Holding the query objects keeps these statements lent out, so none of them can be
            // dropped to make room.
            lent.push_back(_connection->query(selectNumber(n)));
        }
        const int extra = SqliteConnection::statementCacheCapacity;
        QCOMPARE(readNumber(*_connection, selectNumber(extra)), extra);
        // One more than the capacity: with nothing free to drop, the cache grows instead of
        // refusing the query.
        QCOMPARE(preparedStatements(*_connection).size(), SqliteConnection::statementCacheCapacity + 1);
        for (int n = 0; n < SqliteConnection::statementCacheCapacity; ++n) {
            QVERIFY(lent[n]->step());
            QCOMPARE(lent[n]->integer("n"), n);
        }
        // Hands all statements back. The next new query then has to bring the number down to the
        // capacity again, which means dropping two: one for the excess and one for itself.
        lent.clear();
        QCOMPARE(readNumber(*_connection, selectNumber(extra + 1)), extra + 1);
        QCOMPARE(preparedStatements(*_connection).size(), SqliteConnection::statementCacheCapacity);
    }

private:
    // Declared before the connection and so destroyed after it: the file is closed before its
    // directory is removed.
    QTemporaryDir _dir;
    std::unique_ptr<SqliteConnection> _connection;
};

TALVO_TEST_GUILESS_MAIN(TestSqliteConnection)
#include "tst_sqliteconnection.moc"
