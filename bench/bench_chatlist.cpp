// The chat list over 5,000 stored conversations (saved messages, pinned and unread ones mixed), on
// a chat service signed in to the in-process development server:
// - a conversations-changed reload (read, order, rows, keyed diff) beside getConversations alone;
// - the six-letter query "design" typed one key at a time, each keystroke until the search results
//   (the "Chats" section among them; the view waits for all eight searches) are applied, beside the
//   store's searchConversations alone for the same text.
// One iteration of a keystroke benchmark types all six keys. Target: under 20 ms per reload and per
// keystroke.
// Then 1,000,000 messages are stored (20 conversations, as the database benchmark stores them, one
// in 100 saying "quarterly Report attached") and the global search is measured for a query hitting
// one in 100 messages and for one hitting none: the last key of the query until its results
// replace the progress indicator (the view waits for all eight searches), beside the store's
// searchMessagesGlobal alone and the raw SQLite statement for the same text. Target: under 200 ms
// for the first query. Run under Xvfb or with QT_QPA_PLATFORM=offscreen.
#include "StoredHistory.h"
#include "chat/ChatService.h"
#include "db/LocalDatabase.h"
#include "db/LocalStoredMessageInsert.h"
#include "db/SearchQueryMatcher.h"
#include "settings/ConversationPinStore.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "support/TestStore.h"
#include "ui/chatlist/ChatListScreenViewModel.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <iostream>
#include <sqlite3.h>

namespace {

constexpr int conversationCount = 5000;
const QString query = QStringLiteral("design");

struct World
{
    ChatTestWorld chat;
    std::unique_ptr<ChatTestDevice> device;
    std::unique_ptr<ChatSessionHandle> handle;
    std::unique_ptr<ChatListScreenViewModel> model;
};
World *world = nullptr;

void seed(ChatTestDevice &device, qint64 nowMs)
{
    MessageStore &store = device.store();
    TestAsync::run(device.chat().startSavedMessages());
    // Each conversation's newest message, as the sync's summary pages bring them.
    QList<LocalHistoryPage> pages;
    for (int i = 0; i < conversationCount; ++i) {
        const qint64 id = 10'000 + i;
        // One in ten is a design conversation, so that the query hits a few hundred rows.
        const QString title = i % 10 == 0 ? QStringLiteral("Design review %1").arg(i) : QStringLiteral("Chat %1").arg(i);
        TestAsync::run(store.upsertConversation(id, title, i % 3 == 0 ? 1 : 0,
                                                {.peerUin = i % 3 == 0 ? std::nullopt : std::optional<QString>(QString::number(500'000 + i))}));
        pages.append(TestStore::historyPage(
            {LocalStoredMessageInsert({.message = LocalMessage({.messageId = id * 10, .conversationId = id, .seq = 1,
                                                                .senderUin = QStringLiteral("7"),
                                                                .textContent = QStringLiteral("Message %1").arg(i),
                                                                .createdAtMs = nowMs - i * 60'000})})}));
        if (i % 7 == 0) {
            TestAsync::run(store.incrementUnread(id));
        }
        if (i % 250 == 0) {
            TestAsync::run(device.chat().setConversationPinned(id, true));
        }
    }
    TestAsync::run(store.insertSummaryPages(pages, device.uin()));
}

bool waitFor(QSignalSpy &spy, int count)
{
    while (spy.count() < count) {
        if (!spy.wait(30'000)) {
            return false;
        }
    }
    return true;
}

void BM_Reload_ChatList(benchmark::State &state)
{
    QSignalSpy redrawn(world->model.get(), &ChatListScreenViewModel::redrawn);
    for (auto _ : state) {
        const int before = redrawn.count();
        Q_EMIT ConversationPinStore::instance().notifier().changed();
        if (!waitFor(redrawn, before + 1)) {
            state.SkipWithError("no reload");
            return;
        }
    }
    state.counters["rows"] = world->model->conversations()->rowCount();
}

void BM_Reload_GetConversationsAlone(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(TestAsync::run(world->device->chat().getConversations()));
    }
}

void BM_Keystroke_GlobalSearch(benchmark::State &state)
{
    QSignalSpy applied(world->model->search(), &GlobalSearchModel::applied);
    for (auto _ : state) {
        for (int length = 1; length <= query.size(); ++length) {
            const int before = applied.count();
            world->model->setQuery(query.left(length));
            if (!waitFor(applied, before + 1)) {
                state.SkipWithError("no results");
                return;
            }
        }
        state.PauseTiming();
        world->model->setQuery(QString());
        state.ResumeTiming();
    }
}

void BM_Keystroke_StoreSearchConversationsAlone(benchmark::State &state)
{
    for (auto _ : state) {
        for (int length = 1; length <= query.size(); ++length) {
            benchmark::DoNotOptimize(TestAsync::run(world->device->store().searchConversations(query.left(length))));
        }
    }
}

constexpr int historyConversations = 20;
constexpr qint64 historyPerConversation = 50'000;
constexpr qint64 firstHistoryConversation = 900'001;
constexpr int markEvery = 100;

// Stored once, by the first global search benchmark, outside its timing.
void storeMillion()
{
    static bool stored = false;
    if (!stored) {
        TestAsync::run(StoredHistory::storePages(world->device->store(), firstHistoryConversation, historyConversations,
                                                 historyPerConversation, markEvery));
        stored = true;
    }
}

void BM_GlobalSearch_LastKey(benchmark::State &state, const QString &text)
{
    storeMillion();
    GlobalSearchModel *search = world->model->search();
    QSignalSpy applied(search, &GlobalSearchModel::applied);
    for (auto _ : state) {
        state.PauseTiming();
        world->model->setQuery(text.chopped(1));
        if (!waitFor(applied, applied.count() + 1)) {
            state.SkipWithError("no results for the prefix");
            return;
        }
        const int before = applied.count();
        state.ResumeTiming();
        world->model->setQuery(text);
        if (!waitFor(applied, before + 1) || search->running()) {
            state.SkipWithError("no results");
            return;
        }
    }
    state.counters["rows"] = search->rowCount();
    world->model->setQuery(QString());
}

void BM_GlobalSearch_StoreSearchMessagesGlobalAlone(benchmark::State &state, const QString &text)
{
    storeMillion();
    int hits = 0;
    for (auto _ : state) {
        hits = int(TestAsync::run(world->device->store().searchMessagesGlobal(text, world->device->uin())).size());
    }
    state.counters["hits"] = hits;
}

void BM_GlobalSearch_RawStatement(benchmark::State &state, const QString &text)
{
    storeMillion();
    sqlite3 *db = nullptr;
    const QByteArray path = LocalDatabase::databasePath(world->device->dataRoot()).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("open failed");
        sqlite3_close_v2(db);
        return;
    }
    const QStringList tokens = SearchQueryMatcher::tokenize(text);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, StoredHistory::rawTextSearchSql(int(tokens.size())).constData(), -1, &statement, nullptr);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < tokens.size(); ++i) {
            const QByteArray pattern = (QLatin1Char('%') + tokens[i] + QLatin1Char('%')).toUtf8();
            sqlite3_bind_text(statement, i + 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 5))));
            ++hits;
        }
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    state.counters["hits"] = hits;
}

const QString hitsOneInHundred = QStringLiteral("quarterly report");
const QString hitsNone = QStringLiteral("xylophone");

BENCHMARK(BM_Reload_ChatList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Reload_GetConversationsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Keystroke_GlobalSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Keystroke_StoreSearchConversationsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GlobalSearch_LastKey, one_in_100, hitsOneInHundred)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GlobalSearch_StoreSearchMessagesGlobalAlone, one_in_100, hitsOneInHundred)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GlobalSearch_RawStatement, one_in_100, hitsOneInHundred)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GlobalSearch_LastKey, none, hitsNone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GlobalSearch_StoreSearchMessagesGlobalAlone, none, hitsNone)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GlobalSearch_RawStatement, none, hitsNone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    World w;
    world = &w;
    w.device = w.chat.network.startedChatDevice(w.chat.network.createAccount(QStringLiteral("Bench")));
    seed(*w.device, w.chat.fake.clock.nowMs());
    std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &w.device->chat());
    w.handle = std::make_unique<ChatSessionHandle>(chat, w.device->chat().session());
    w.model = std::make_unique<ChatListScreenViewModel>();
    w.model->setProperty("chat", QVariant::fromValue(w.handle.get()));
    QSignalSpy first(w.model.get(), &ChatListScreenViewModel::redrawn);
    w.model->start();
    if (!waitFor(first, 1) || w.model->conversations()->rowCount() < conversationCount) {
        std::cerr << "the chat list did not load" << std::endl;
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    w.model.reset();
    w.handle.reset();
    w.device.reset();
    return 0;
}
