// The profile database under load, each figure beside raw SQLite doing the same work in the
// same run: storing history pages, reading pages of a very long conversation, the global
// message search, the memory the process needs while a million messages are stored, and the
// prepared-statement cache when it hits and when more shapes come than it keeps.

#include "db/LocalDatabase.h"
#include "db/MessageStore.h"
#include "db/SqliteConnection.h"
#include "StoredHistory.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

using StoredHistory::baseMs;
using StoredHistory::makeMessage;
using StoredHistory::pageSize;
const QString viewer = QStringLiteral("100");

// Picks one figure, in kB, out of the kernel's status text. The field must include its colon: with
// "VmRSS:" the line "VmRSS:   20480 kB" is cut to "20480 kB", and the part before the space gives
// 20480. The result is -1 when the file does not open or no line matches.
qint64 residentKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Starts a new peak: the kernel forgets the high-water mark of resident memory.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // If the file cannot be opened the old peak stays, and the figure read later may belong to an
    // earlier benchmark.
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// A profile database opened through the store.
struct StoreProfile
{
    // The order of these members matters. The store refers to the database, so it is declared
    // after it and destroyed before it. The folder comes first so that it is removed last, once
    // the destructor has closed the database.
    QTemporaryDir dir;
    LocalDatabase database{LocalDatabase::defaultBusyTimeoutMs};
    MessageStore store{database};

    StoreProfile() { TestAsync::run(database.open(QStringLiteral("key"), dir.path())); }
    ~StoreProfile() { TestAsync::run(database.close()); }
    QString path() const { return LocalDatabase::databasePath(dir.path()); }
};

// The same schema in a file of its own, used through the SQLite C API alone.
struct RawProfile
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;

    // LocalDatabase creates the tables, then is closed and destroyed before the raw connection
    // opens the file, so that the store's code has no part in what is measured.
    RawProfile()
    {
        {
            LocalDatabase schema(0);
            TestAsync::run(schema.open(QStringLiteral("key"), dir.path()));
            TestAsync::run(schema.close());
        }
        openFile(LocalDatabase::databasePath(dir.path()));
    }
    // Makes no tables. sqlite3_open creates a missing file, which the statement benchmarks rely
    // on, while the page benchmark passes the file that the store filled.
    explicit RawProfile(const QString &existing) { openFile(existing); }
    ~RawProfile() { sqlite3_close_v2(db); }

    void openFile(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
            throw std::runtime_error("open failed");
        }
        // With a write-ahead log and NORMAL, a commit does not wait for a disk sync; syncs come at
        // checkpoints. Other settings would change the raw write figures.
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    // The caller owns the result and must finalize it. -1 makes SQLite read sql up to its
    // terminating zero.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        return statement;
    }
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because utf8 is
// gone before the statement is stepped. The length is in bytes, not characters, and index counts
// from 1.
void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void storeHistory(MessageStore &store, int conversations, qint64 perConversation)
{
    TestAsync::run(StoredHistory::storePages(store, 1, conversations, perConversation));
}

// Writes the newest page first, with one transaction per page. The three statements are prepared
// once and then rebound, so preparing them hardly counts. With 120 messages and pages of 50 the
// transactions hold seq 71 to 120, 21 to 70 and 1 to 20, where max() stops the last page at 1.
void rawStoreHistory(RawProfile &raw, int conversations, qint64 perConversation)
{
    sqlite3_stmt *conversationInsert =
        raw.prepare("INSERT OR IGNORE INTO conversations (conversation_id, type, title, updated_at) VALUES (?1, 1, ?2, ?3)");
    sqlite3_stmt *insert = raw.prepare(
        "INSERT INTO messages (message_id, conversation_id, seq, sender_uin, content_type, text_content, created_at, "
        "edit_version, delivered, read_by_peer) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    sqlite3_stmt *summary = raw.prepare("UPDATE conversations SET last_message_text = ?2, last_message_seq = ?3, "
                                        "last_message_at = ?4, updated_at = ?4 WHERE conversation_id = ?1");
    for (int conversation = 1; conversation <= conversations; ++conversation) {
        sqlite3_bind_int64(conversationInsert, 1, conversation);
        bindText(conversationInsert, 2, QStringLiteral("Conversation %1").arg(conversation));
        sqlite3_bind_int64(conversationInsert, 3, baseMs);
        sqlite3_step(conversationInsert);
        sqlite3_reset(conversationInsert);
        for (qint64 top = perConversation; top > 0; top -= pageSize) {
            // IMMEDIATE takes the write lock at once instead of at the first insert, and the
            // shared transaction spares a commit per message.
            raw.exec("BEGIN IMMEDIATE");
            const qint64 first = std::max<qint64>(1, top - pageSize + 1);
            for (qint64 seq = first; seq <= top; ++seq) {
                const LocalMessage message = makeMessage(conversation, seq);
                sqlite3_bind_int64(insert, 1, message.messageId());
                sqlite3_bind_int64(insert, 2, message.conversationId());
                sqlite3_bind_int64(insert, 3, message.seq());
                bindText(insert, 4, message.senderUin());
                sqlite3_bind_int(insert, 5, message.contentType());
                bindText(insert, 6, *message.textContent());
                sqlite3_bind_int64(insert, 7, message.createdAtMs());
                sqlite3_bind_int(insert, 8, 0);
                sqlite3_bind_int(insert, 9, 1);
                sqlite3_bind_int(insert, 10, 0);
                if (sqlite3_step(insert) != SQLITE_DONE) {
                    throw std::runtime_error(sqlite3_errmsg(raw.db));
                }
                // Needed before the next message, because SQLite refuses to bind to a statement
                // that was stepped and not reset.
                sqlite3_reset(insert);
            }
            // True for the first page alone, which holds the newest message. The conversation's
            // summary is set in that same transaction, and the older pages leave it untouched.
            if (top == perConversation) {
                const LocalMessage newest = makeMessage(conversation, top);
                sqlite3_bind_int64(summary, 1, conversation);
                bindText(summary, 2, *newest.textContent());
                sqlite3_bind_int64(summary, 3, top);
                sqlite3_bind_int64(summary, 4, newest.createdAtMs());
                sqlite3_step(summary);
                sqlite3_reset(summary);
            }
            raw.exec("COMMIT");
        }
    }
    sqlite3_finalize(conversationInsert);
    sqlite3_finalize(insert);
    sqlite3_finalize(summary);
}

struct RawRow
{
    qint64 messageId, seq, createdAt;
    QString sender, text;
};

// What reading a page takes without the store: the same two statements, every column read.
int rawReadPage(RawProfile &raw, sqlite3_stmt *page, sqlite3_stmt *reactions, qint64 conversationId,
                std::optional<qint64> beforeSeq)
{
    sqlite3_bind_int64(page, 1, conversationId);
    // Without a limit the largest 64-bit value is bound, so seq < ?2 admits the newest messages
    // and one statement serves both cases.
    sqlite3_bind_int64(page, 2, beforeSeq.value_or(std::numeric_limits<qint64>::max()));
    sqlite3_bind_int(page, 3, pageSize);
    std::vector<RawRow> rows;
    QString ids = QStringLiteral("[");
    while (sqlite3_step(page) == SQLITE_ROW) {
        RawRow row{};
        for (int c = 0; c < sqlite3_column_count(page); ++c) {
            // Text is converted to a QString and dropped, so that the baseline pays for the
            // conversion too. Other values, NULL included, are read as integers, and DoNotOptimize
            // keeps that read from being removed.
            if (sqlite3_column_type(page, c) == SQLITE_TEXT) {
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(page, c)), sqlite3_column_bytes(page, c));
            } else {
                benchmark::DoNotOptimize(sqlite3_column_int64(page, c));
            }
        }
        // Positions 0 and 2 depend on the table's column order, because the statement is a SELECT
        // *. Reordering the columns would give wrong values without an error.
        row.messageId = sqlite3_column_int64(page, 0);
        row.seq = sqlite3_column_int64(page, 2);
        ids += QString::number(row.messageId) + QLatin1Char(',');
        rows.push_back(std::move(row));
    }
    sqlite3_reset(page);
    // Drops the comma after the last id: for ids 12 and 11, "[12,11," becomes "[12,11]", which
    // json_each() unpacks. One bound text carries the page's ids, so the statement needs no
    // parameter per id.
    ids.chop(1);
    ids += QLatin1Char(']');
    sqlite3_bind_int64(reactions, 1, conversationId);
    bindText(reactions, 2, ids);
    while (sqlite3_step(reactions) == SQLITE_ROW) {
    }
    sqlite3_reset(reactions);
    Q_UNUSED(raw);
    return int(rows.size());
}

// Shared across the benchmarks, built by the first that needs it.
struct Fixtures
{
    // The first two are set by the storing benchmarks, read by the searches and freed by
    // loadMillion(), which sets the third for the page benchmarks. A pointer is null until its
    // writer has run, so readers must come later in the same process.
    std::unique_ptr<StoreProfile> hundredThousand;
    std::unique_ptr<RawProfile> rawHundredThousand;
    std::unique_ptr<StoreProfile> million;
};

Fixtures &fixtures()
{
    // Created at the first call. A static is destroyed after main() returns, when the application
    // object is gone, so main() empties the pointers itself.
    static Fixtures all;
    return all;
}

constexpr int historyConversations = 20;
constexpr qint64 historyPerConversation = 5000;

void storeHundredThousand(benchmark::State &state)
{
    for (auto _ : state) {
        fixtures().hundredThousand = std::make_unique<StoreProfile>();
        storeHistory(fixtures().hundredThousand->store, historyConversations, historyPerConversation);
    }
    // The library multiplies the count by the iterations and divides by the time: 100,000 messages
    // in 2 s show as 50,000 per second.
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(historyConversations * historyPerConversation), benchmark::Counter::kIsIterationInvariantRate);
}

void rawStoreHundredThousand(benchmark::State &state)
{
    for (auto _ : state) {
        fixtures().rawHundredThousand = std::make_unique<RawProfile>();
        rawStoreHistory(*fixtures().rawHundredThousand, historyConversations, historyPerConversation);
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(historyConversations * historyPerConversation), benchmark::Counter::kIsIterationInvariantRate);
}

void searchHundredThousand(benchmark::State &state)
{
    MessageStore &store = fixtures().hundredThousand->store;
    int hits = 0;
    for (auto _ : state) {
        hits = int(TestAsync::run(store.searchMessagesGlobal(QStringLiteral("quarterly report"), viewer)).size());
    }
    state.counters["hits"] = hits;
}

void rawSearchHundredThousand(benchmark::State &state)
{
    RawProfile &raw = *fixtures().rawHundredThousand;
    sqlite3_stmt *search = raw.prepare(StoredHistory::rawTextSearchSql(2).constData());
    int hits = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so the counter shows the hits of one search, not their
        // sum.
        hits = 0;
        bindText(search, 1, QStringLiteral("%quarterly%"));
        bindText(search, 2, QStringLiteral("%report%"));
        while (sqlite3_step(search) == SQLITE_ROW) {
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(search, 5)));
            ++hits;
        }
        sqlite3_reset(search);
    }
    sqlite3_finalize(search);
    state.counters["hits"] = hits;
}

constexpr qint64 millionMessages = 1'000'000;

void loadMillion(benchmark::State &state)
{
    // Freed before the first memory reading, so that the smaller databases neither count in the
    // starting figure nor shrink the process during the load. The searches cannot run after this.
    fixtures().hundredThousand.reset();
    fixtures().rawHundredThousand.reset();
    const qint64 before = residentKb("VmRSS:");
    resetPeakMemory();
    for (auto _ : state) {
        fixtures().million = std::make_unique<StoreProfile>();
        storeHistory(fixtures().million->store, 1, millionMessages);
    }
    state.counters["msgs_per_s"] = benchmark::Counter(double(millionMessages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_before_MB"] = double(before) / 1024.0;
    state.counters["peak_rss_MB"] = double(residentKb("VmHWM:")) / 1024.0;
}

void rawLoadMillion(benchmark::State &state)
{
    const qint64 before = residentKb("VmRSS:");
    resetPeakMemory();
    for (auto _ : state) {
        // Lives for one iteration, so closing the connection and deleting the files are timed too.
        // The peak read afterwards still holds, as freeing memory does not lower the high-water
        // mark.
        RawProfile raw;
        rawStoreHistory(raw, 1, millionMessages);
    }
    state.counters["msgs_per_s"] = benchmark::Counter(double(millionMessages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_before_MB"] = double(before) / 1024.0;
    state.counters["peak_rss_MB"] = double(residentKb("VmHWM:")) / 1024.0;
}

constexpr int pagesPerIteration = 100;

QCoro::Task<int> loadPages(MessageStore &store, std::optional<qint64> beforeSeq)
{
    int loaded = 0;
    for (int i = 0; i < pagesPerIteration; ++i) {
        // The next page is not requested until this one has arrived. beforeSeq does not move, so
        // the same page of conversation 1 is read 100 times, and full pages of 50 add up to the
        // 5000 that the caller checks for.
        auto page = store.getMessages(1, pageSize, beforeSeq, viewer);
        loaded += int((co_await page).size());
    }
    co_return loaded;
}

// Pages are loaded one after another inside the running event loop, as a screen scrolls.
void pageOfMillion(benchmark::State &state, std::optional<qint64> beforeSeq)
{
    MessageStore &store = fixtures().million->store;
    for (auto _ : state) {
        if (TestAsync::run(loadPages(store, beforeSeq)) != pageSize * pagesPerIteration) {
            state.SkipWithError("short page");
        }
    }
    // kInvert turns pages per second into seconds per page: 100 pages in 10 ms are 10,000 per
    // second, shown as 0.0001 s.
    state.counters["per_page"] =
        benchmark::Counter(pagesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void rawPageOfMillion(benchmark::State &state, std::optional<qint64> beforeSeq)
{
    // A second connection to the file that the store still holds open, so both sides read the same
    // rows.
    RawProfile raw(fixtures().million->path());
    // The limit itself is excluded: for beforeSeq 500,000 and pages of 50 this returns seq 499,999
    // down to 499,950.
    sqlite3_stmt *page = raw.prepare("SELECT * FROM messages WHERE conversation_id = ?1 AND seq < ?2 ORDER BY seq DESC LIMIT ?3");
    sqlite3_stmt *reactions = raw.prepare(
        "SELECT message_id, reactor_uin, emoji FROM message_reactions WHERE conversation_id = ?1 "
        "AND message_id IN (SELECT value FROM json_each(?2)) ORDER BY message_id ASC, created_at ASC");
    for (auto _ : state) {
        for (int i = 0; i < pagesPerIteration; ++i) {
            if (rawReadPage(raw, page, reactions, 1, beforeSeq) != pageSize) {
                state.SkipWithError("short page");
            }
        }
    }
    state.counters["per_page"] =
        benchmark::Counter(pagesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    sqlite3_finalize(page);
    sqlite3_finalize(reactions);
}

// One small statement taken from the cache, run and handed back.
void cachedStatement(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto connection = SqliteConnection::open(dir.filePath(QStringLiteral("cache.db")), 0);
    const QByteArray sql = "SELECT 1 AS n";
    for (auto _ : state) {
        auto query = connection->query(sql);
        query->step();
        benchmark::DoNotOptimize(query->integer("n"));
    }
}

void rawCachedStatement(benchmark::State &state)
{
    QTemporaryDir dir;
    RawProfile raw(dir.filePath(QStringLiteral("cache.db")));
    // Prepared once outside the loop, which leaves a step, a read and a reset to be timed, with no
    // lookup by SQL text or column name.
    sqlite3_stmt *statement = raw.prepare("SELECT 1 AS n");
    for (auto _ : state) {
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
}

// One shape more than the cache keeps, taken in turn: every one is prepared again, the worst case.
void statementShapesBeyondTheCache(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto connection = SqliteConnection::open(dir.filePath(QStringLiteral("cache.db")), 0);
    QList<QByteArray> shapes;
    // The <= gives capacity + 1 texts: with a capacity of 3 they would be SELECT 0 to SELECT 3,
    // four shapes for three places.
    for (int n = 0; n <= SqliteConnection::statementCacheCapacity; ++n) {
        shapes.append("SELECT " + QByteArray::number(n) + " AS n");
    }
    qsizetype next = 0;
    for (auto _ : state) {
        auto query = connection->query(shapes[next]);
        query->step();
        benchmark::DoNotOptimize(query->integer("n"));
        next = (next + 1) % shapes.size();
    }
}

void rawPreparedEachTime(benchmark::State &state)
{
    QTemporaryDir dir;
    RawProfile raw(dir.filePath(QStringLiteral("cache.db")));
    int n = 0;
    for (auto _ : state) {
        // Runs through the same texts as the store's benchmark, but builds them inside the timed
        // loop, so this figure includes a small string cost.
        const QByteArray sql = "SELECT " + QByteArray::number(n) + " AS n";
        sqlite3_stmt *statement = raw.prepare(sql.constData());
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        n = (n + 1) % (SqliteConnection::statementCacheCapacity + 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Benchmarks run in the order of registration, and some depend on it: storing comes before
    // searching, searching before loadMillion() frees the smaller databases, and that load before
    // the page reads. A filter that picks a reader must pick its writer too. The loads run once
    // because one iteration builds a whole database, and real time includes what the main thread
    // spends waiting.
    benchmark::RegisterBenchmark("store_100k_messages_in_pages_of_50/store", storeHundredThousand)
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("store_100k_messages_in_pages_of_50/raw_sqlite", rawStoreHundredThousand)
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search_100k_messages/store", searchHundredThousand)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search_100k_messages/raw_sqlite", rawSearchHundredThousand)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_1m_messages/store", loadMillion)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_1m_messages/raw_sqlite", rawLoadMillion)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("newest_page_of_1m/store", pageOfMillion, std::nullopt)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("newest_page_of_1m/raw_sqlite", rawPageOfMillion, std::nullopt)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("middle_page_of_1m/store", pageOfMillion, std::optional<qint64>(500'000))
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("middle_page_of_1m/raw_sqlite", rawPageOfMillion, std::optional<qint64>(500'000))
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cached_statement/store", cachedStatement);
    benchmark::RegisterBenchmark("cached_statement/raw_sqlite", rawCachedStatement);
    benchmark::RegisterBenchmark("statement_shapes_beyond_the_cache/store", statementShapesBeyondTheCache);
    benchmark::RegisterBenchmark("statement_shapes_beyond_the_cache/raw_sqlite", rawPreparedEachTime);
    benchmark::RunSpecifiedBenchmarks();
    // Closed while the event loop that their last jobs report to still exists.
    fixtures().hundredThousand.reset();
    fixtures().rawHundredThousand.reset();
    fixtures().million.reset();
    benchmark::Shutdown();
    return 0;
}
