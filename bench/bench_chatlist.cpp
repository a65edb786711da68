// The chat list over 5,000 stored conversations (saved messages, pinned and unread ones mixed), on
// a chat service signed in to the in-process development server:
// - a conversations-changed reload (read, order, rows, keyed diff) beside getConversations alone;
// - the six-letter query "design" typed one key at a time, each keystroke until the search results
//   (the "Chats" section among them; the view waits for all eight searches) are applied, beside the
//   store's searchConversations alone for the same text.
// One iteration of a keystroke benchmark types all six keys. Target: under 20 ms per reload and per
// keystroke. Run under Xvfb or with QT_QPA_PLATFORM=offscreen.
#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "settings/ConversationPinStore.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "ui/chatlist/ChatListScreenViewModel.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <iostream>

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
    QList<LocalStoredMessageInsert> messages;
    for (int i = 0; i < conversationCount; ++i) {
        const qint64 id = 10'000 + i;
        // One in ten is a design conversation, so that the query hits a few hundred rows.
        const QString title = i % 10 == 0 ? QStringLiteral("Design review %1").arg(i) : QStringLiteral("Chat %1").arg(i);
        TestAsync::run(store.upsertConversation(id, title, i % 3 == 0 ? 1 : 0,
                                                {.peerUin = i % 3 == 0 ? std::nullopt : std::optional<QString>(QString::number(500'000 + i))}));
        messages.append(LocalStoredMessageInsert({.message = LocalMessage({.messageId = id * 10, .conversationId = id, .seq = 1,
                                                                           .senderUin = QStringLiteral("7"),
                                                                           .textContent = QStringLiteral("Message %1").arg(i),
                                                                           .createdAtMs = nowMs - i * 60'000})}));
        if (i % 7 == 0) {
            TestAsync::run(store.incrementUnread(id));
        }
        if (i % 250 == 0) {
            TestAsync::run(device.chat().setConversationPinned(id, true));
        }
    }
    TestAsync::run(store.insertMessages(messages, true));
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

BENCHMARK(BM_Reload_ChatList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Reload_GetConversationsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Keystroke_GlobalSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Keystroke_StoreSearchConversationsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
