// The conversation page. Open: a conversation of 1,000,000 stored messages (made on the server,
// its history written into the store page by page as the chat service writes it), from pushing
// DialogScreen to the first frame that shows its rows, beside the store's read of the newest 50
// alone, same run. Scroll: 10,000 stored messages (1 to 6 lines, replies, reactions, pictures with
// stored previews, day separators) all in the page's window, scrolled end to end at a constant
// 400 px a frame; each frame timed from beforeSynchronizing to frameSwapped (and from the scroll
// step to frameSwapped), beside the same ListView and model with a plain Text delegate. The
// server refuses history fetches, so every page read is the store's. Slow server: a conversation
// of 300 messages of which this device holds the first 200 and the newest, with the gap between
// recorded (a device back from being away), opened while the server answers history requests
// after 2 s: from pushing DialogScreen to the first frame that shows its rows, beside the same
// open of a conversation held without a gap, same run. Run under Xvfb (xcb).
#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/RequestReader.h"
#include "server/ServerConnection.h"
#include "support/ChatTestNetwork.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestStore.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <iostream>

Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_MessagePlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ConversationPlugin)

namespace {

constexpr qint64 millionMessages = 1'000'000;
constexpr int scrolledMessages = 10'000;
constexpr int storePage = 1000;
constexpr double scrollStep = 400;
const QSize windowSize(480, 800);
constexpr int slowHistoryMs = 2000;
constexpr int slowHistoryMessages = 300;
constexpr int keptBelowGap = 200;

struct World
{
    TemporaryProfile profile;
    ChatTestNetwork network;
    std::unique_ptr<ChatTestDevice> device;
    std::unique_ptr<ChatSessionHandle> handle;
    QTemporaryDir files;
    qint64 million = 0;
    qint64 mixed = 0;
    // Served by the slow server; the first held with a gap below its newest message.
    qint64 gapped = 0;
    qint64 unbroken = 0;
    // History answers the slow server still owes.
    int owedAnswers = 0;
    QQmlEngine engine;
    QQuickWindow window;
};

World *world = nullptr;

qint64 groupOnServer(const QString &title)
{
    return world->network.server()
        .store()
        .conversations()
        .createGroup(devserver::ServerConversation::group, title, 999'999, {world->device->uin().toLongLong()})
        .id;
}

// Pages newest first, each awaited before the next, as a scroll back through the server's history
// stores them: the older pages leave the summary to the newest.
template<typename Make>
QCoro::Task<> storeHistory(MessageStore &store, QString ownUin, qint64 count, Make make)
{
    for (qint64 top = count; top > 0; top -= storePage) {
        QList<LocalStoredMessageInsert> page;
        page.reserve(storePage);
        for (qint64 seq = std::max<qint64>(1, top - storePage + 1); seq <= top; ++seq) {
            page.append(make(seq));
        }
        auto stored = store.storeHistoryPage(TestStore::historyPage(std::move(page)), ownUin);
        co_await stored;
    }
}

LocalStoredMessageInsert plainMessage(qint64 conversation, qint64 seq, qint64 baseMs)
{
    return LocalStoredMessageInsert(
        {.message = LocalMessage({.messageId = conversation * 10'000'000 + seq,
                                  .conversationId = conversation,
                                  .seq = seq,
                                  .senderUin = seq % 3 == 0 ? world->device->uin() : QStringLiteral("100777"),
                                  .textContent = QStringLiteral("Message %1 of the long history").arg(seq),
                                  .createdAtMs = baseMs + seq * 1000})});
}

// Row i of the mixed history: 1 to 6 lines, a reply every 5th, reactions every 4th, a picture with
// a stored preview every 8th, 72 messages a day.
LocalStoredMessageInsert mixedMessage(qint64 conversation, qint64 seq, qint64 baseMs)
{
    static const QString line = QStringLiteral("A line of an ordinary message about the day's plans. ");
    const qint64 id = conversation * 10'000'000 + seq;
    LocalMessage::Fields fields{.messageId = id,
                                .conversationId = conversation,
                                .seq = seq,
                                .senderUin = seq % 3 == 0 ? world->device->uin() : QStringLiteral("100777"),
                                .textContent = line.repeated(1 + seq % 6).trimmed(),
                                .createdAtMs = baseMs + seq * 20 * 60'000};
    if (seq % 5 == 0 && seq > 3) {
        fields.replyTo = id - 3;
    }
    if (seq % 8 == 0) {
        fields.contentType = 1;
        fields.mediaRef = QStringLiteral("photo-%1").arg(seq % 16);
        fields.textContent = seq % 16 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("Caption"));
    }
    std::optional<QList<StoredReactionEntry>> reactions;
    if (seq % 4 == 0) {
        reactions = QList<StoredReactionEntry>{
            StoredReactionEntry({.reactorUin = QStringLiteral("100777"), .emoji = QStringLiteral("👍"), .atMs = fields.createdAtMs}),
            StoredReactionEntry({.reactorUin = world->device->uin(), .emoji = QStringLiteral("🔥"), .atMs = fields.createdAtMs})};
    }
    return LocalStoredMessageInsert({.message = LocalMessage(std::move(fields)), .reactions = std::move(reactions)});
}

QCoro::Task<> storePictures(MessageStore &store)
{
    for (int i = 0; i < 16; ++i) {
        const QString full = world->files.filePath(QStringLiteral("photo-%1.jpg").arg(i));
        const QString preview = world->files.filePath(QStringLiteral("photo-%1-preview.jpg").arg(i));
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 22, 160, 200));
        picture.save(full, "JPG", 85);
        picture.scaled(320, 240).save(preview, "JPG", 85);
        // GCC 12 mishandles a braced list inside a co_await expression.
        LocalMediaEntry entry({.mediaRef = QStringLiteral("photo-%1").arg(i),
                               .mimeType = QStringLiteral("image/jpeg"),
                               .localPath = full,
                               .imageWidth = 1200,
                               .imageHeight = 900,
                               .previewPath = preview});
        co_await store.upsertMediaEntry(std::move(entry));
    }
}

// Runs the event loop until the window shows a frame after which done() holds; false after 30 s.
template<typename Done>
bool framesUntil(Done done)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    const auto swapped = QObject::connect(&world->window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (done()) {
            loop.exit(0);
        } else {
            world->window.update();
        }
    });
    limit.start(30'000);
    world->window.update();
    const int result = loop.exec();
    QObject::disconnect(swapped);
    return result == 0;
}

std::unique_ptr<QQuickItem> pushPage(qint64 conversation)
{
    QQmlComponent component(&world->engine, QUrl(QStringLiteral("qrc:/Talvo/Conversation/DialogScreen.qml")));
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{QStringLiteral("chat"), QVariant::fromValue(world->handle.get())},
         {QStringLiteral("conversationId"), conversation},
         {QStringLiteral("title"), QStringLiteral("Bench")}}));
    if (!created) {
        std::cerr << qPrintable(component.errorString()) << std::endl;
        return nullptr;
    }
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(created.release()));
    page->setParentItem(world->window.contentItem());
    page->setSize(world->window.size());
    return page;
}

QQuickItem *historyOf(QQuickItem *page) { return page->property("historyView").value<QQuickItem *>(); }

bool showsRows(QQuickItem *history)
{
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(history, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    return first != nullptr;
}

// Opens the conversation's page until it shows rows, then closes it; the time to the rows, or none.
std::optional<double> openUntilRowsShow(qint64 conversation)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QQuickItem> page = pushPage(conversation);
    if (!page || !framesUntil([&] { return showsRows(historyOf(page.get())); })) {
        return std::nullopt;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

// One timed open per iteration.
bool timeOpen(benchmark::State &state, qint64 conversation)
{
    const std::optional<double> seconds = openUntilRowsShow(conversation);
    if (!seconds) {
        state.SkipWithError("the page showed no rows");
        return false;
    }
    state.SetIterationTime(*seconds);
    return true;
}

void BM_Open_MillionMessagePage(benchmark::State &state)
{
    for (auto _ : state) {
        if (!timeOpen(state, world->million)) {
            return;
        }
    }
}

// The conversation's messages on the server, written by its owner, and all of them stored here
// through the chat service's own history path.
void fillOnServerAndHere(qint64 conversation)
{
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - slowHistoryMessages * 60'000;
    for (int i = 1; i <= slowHistoryMessages; ++i) {
        IncomingMessage message;
        message.senderUin = 999'999;
        message.createdAt = QDateTime::fromMSecsSinceEpoch(base + i * 60'000);
        message.text = QStringLiteral("Message %1 while you were away").arg(i);
        world->network.server().store().messages().append(conversation, {999'999, QStringLiteral("owner")}, message,
                                                           std::nullopt);
    }
    std::optional<qint64> before;
    for (;;) {
        const HistoryResult page = TestAsync::run(world->device->chat().fetchHistory(conversation, {.beforeSeq = before}));
        if (!page.hasMore || page.messages.isEmpty()) {
            break;
        }
        before = page.messages.first().seq;
    }
}

// History requests of the slow conversations are answered after 2 s; every other one is refused.
void serveHistorySlowly()
{
    world->network.server().script(RequestType::fetchHistory, [](devserver::ServerConnection &connection,
                                                                 const ProtocolFrame &frame) {
        const qint64 conversation = devserver::RequestReader(frame.payload).id(2);
        if (conversation != world->gapped && conversation != world->unbroken) {
            connection.sendError(FrameType::error, std::nullopt, QStringLiteral("History is not served in this run"));
            return;
        }
        ++world->owedAnswers;
        QTimer::singleShot(slowHistoryMs, [held = QPointer(&connection), frame] {
            --world->owedAnswers;
            if (held) {
                world->network.server().serveOnce(*held, frame);
            }
        });
    });
}

// Until the slow server owes nothing and nothing has been asked of it for half a second: what an
// earlier open started has ended.
bool waitForQuietServer()
{
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer quiet;
    quiet.start();
    int asked = world->network.server().frameCount(RequestType::fetchHistory);
    while (waited.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const int now = world->network.server().frameCount(RequestType::fetchHistory);
        if (world->owedAnswers > 0 || now != asked) {
            asked = now;
            quiet.restart();
        } else if (quiet.elapsed() >= 500) {
            return true;
        }
    }
    return false;
}

// What a device back from being away holds: the first messages and the newest, the gap between
// recorded as the store records one. What an earlier open filled of the gap goes again.
bool openGap(qint64 conversation)
{
    MessageStore &store = world->device->store();
    const QString self = world->device->uin();
    const auto held = TestAsync::run(store.getMessages(conversation, slowHistoryMessages, std::nullopt, self));
    if (held.isEmpty() || held.last().seq() != slowHistoryMessages) {
        return false;
    }
    QList<qint64> gone;
    for (const LocalMessage &message : held) {
        if (message.seq() > keptBelowGap) {
            gone.append(message.messageId());
        }
    }
    TestAsync::run(store.removeMessagesGoneFromServer(conversation, gone));
    TestAsync::run(store.storeArrivedMessages({LocalStoredMessageInsert({held.last()})}, self));
    const auto gap = TestAsync::run(store.getNewestHistoryGapWithin(conversation, 1, slowHistoryMessages));
    return gap && gap->fromSeq == keptBelowGap + 1 && gap->toSeq == slowHistoryMessages - 1;
}

// The first page a process makes compiles its components: both cases are timed past that.
bool warmUp()
{
    static const bool warm = openUntilRowsShow(world->unbroken).has_value();
    return warm;
}

void openAgainstSlowServer(benchmark::State &state, qint64 conversation, bool withGap)
{
    if (!warmUp()) {
        state.SkipWithError("the page showed no rows");
        return;
    }
    for (auto _ : state) {
        if (!waitForQuietServer() || (withGap && !openGap(conversation))) {
            state.SkipWithError("the conversation could not be prepared");
            return;
        }
        if (!timeOpen(state, conversation)) {
            return;
        }
    }
    waitForQuietServer();
}

void BM_Open_SlowServerGapAmongNewest(benchmark::State &state) { openAgainstSlowServer(state, world->gapped, true); }

void BM_Open_SlowServerNoGap(benchmark::State &state) { openAgainstSlowServer(state, world->unbroken, false); }

void BM_Open_NewestFiftyReadAlone(benchmark::State &state)
{
    for (auto _ : state) {
        const auto page = TestAsync::run(world->device->store().getMessages(world->million, 50, std::nullopt, world->device->uin()));
        benchmark::DoNotOptimize(page.size());
    }
}

// Frame times of the render loop, written from the render thread.
class FrameClock
{
public:
    explicit FrameClock(QQuickWindow &window)
    {
        _clock.start();
        _connections << QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window,
                                         [this] { _syncAt.store(_clock.nsecsElapsed()); }, Qt::DirectConnection);
        _connections << QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            const qint64 now = _clock.nsecsElapsed();
            QMutexLocker lock(&_mutex);
            if (_syncAt.load() >= 0) {
                _frames.append((now - _syncAt.load()) / 1e6);
            }
            _syncAt.store(-1);
        }, Qt::DirectConnection);
    }
    ~FrameClock()
    {
        for (const auto &connection : _connections) {
            QObject::disconnect(connection);
        }
    }
    QList<double> frames()
    {
        QMutexLocker lock(&_mutex);
        return _frames;
    }

private:
    QElapsedTimer _clock;
    std::atomic<qint64> _syncAt{-1};
    QMutex _mutex;
    QList<double> _frames;
    QList<QMetaObject::Connection> _connections;
};

void report(benchmark::State &state, const char *name, QList<double> times)
{
    if (times.isEmpty()) {
        return;
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times.at(std::min<qsizetype>(times.size() - 1, qsizetype(q * times.size()))); };
    const auto under = std::count_if(times.cbegin(), times.cend(), [](double t) { return t < 16.0; });
    state.counters[std::string(name) + "_p50_ms"] = at(0.5);
    state.counters[std::string(name) + "_p99_ms"] = at(0.99);
    state.counters[std::string(name) + "_max_ms"] = times.last();
    state.counters[std::string(name) + "_under16_pct"] = 100.0 * double(under) / double(times.size());
}

// Scrolls from the newest end to the oldest at a constant step a frame.
void scrollEndToEnd(benchmark::State &state, QQuickItem *view)
{
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    framesUntil([] { return true; });
    FrameClock clock(world->window);
    QList<double> steps;
    for (auto _ : state) {
        for (;;) {
            const double origin = view->property("originY").toDouble();
            const double y = view->property("contentY").toDouble();
            if (y <= origin + 0.5) {
                break;
            }
            QElapsedTimer timer;
            timer.start();
            view->setProperty("contentY", std::max(origin, y - scrollStep));
            framesUntil([] { return true; });
            steps.append(timer.nsecsElapsed() / 1e6);
        }
        state.SetIterationTime(std::accumulate(steps.cbegin(), steps.cend(), 0.0) / 1e3);
    }
    report(state, "sync_to_swap", clock.frames());
    report(state, "step_to_swap", steps);
    state.counters["frames"] = double(steps.size());
    state.counters["rows"] = view->property("count").toDouble();
}

std::unique_ptr<QQuickItem> &mixedPage()
{
    static std::unique_ptr<QQuickItem> page;
    return page;
}

// The page with all 10,000 messages in its window: older pages asked for until none grows it.
bool openMixedPage()
{
    mixedPage() = pushPage(world->mixed);
    if (!mixedPage()) {
        return false;
    }
    auto *model = mixedPage()->property("model").value<DialogScreenViewModel *>();
    framesUntil([&] { return !model->window().isEmpty(); });
    qsizetype held = 0;
    while (model->window().messages().size() < scrolledMessages) {
        held = model->window().messages().size();
        model->reportViewport(1000, 0, 0, 0);
        QElapsedTimer waited;
        waited.start();
        while (model->window().messages().size() == held && waited.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        if (model->window().messages().size() == held) {
            return false;
        }
    }
    return true;
}

void BM_Scroll_PageBubbles(benchmark::State &state)
{
    if (!mixedPage() && !openMixedPage()) {
        state.SkipWithError("the window did not reach 10,000 messages");
        return;
    }
    scrollEndToEnd(state, historyOf(mixedPage().get()));
}

void BM_Scroll_SameModelPlainText(benchmark::State &state)
{
    if (!mixedPage() && !openMixedPage()) {
        state.SkipWithError("the window did not reach 10,000 messages");
        return;
    }
    mixedPage()->setVisible(false);
    QQmlComponent component(&world->engine);
    component.setData(R"(
import QtQuick
ListView {
    verticalLayoutDirection: ListView.BottomToTop
    cacheBuffer: 1400
    clip: true
    delegate: Text {
        required property var bubble
        width: ListView.view.width
        wrapMode: Text.Wrap
        padding: 8
        text: bubble.text
    }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/PlainHistory.qml")));
    auto *model = mixedPage()->property("model").value<DialogScreenViewModel *>();
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model->history())}}));
    auto *view = qobject_cast<QQuickItem *>(created.get());
    if (!view) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    view->setParentItem(world->window.contentItem());
    view->setSize(world->window.size());
    scrollEndToEnd(state, view);
}

} // namespace

BENCHMARK(BM_Open_MillionMessagePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Open_NewestFiftyReadAlone)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Open_SlowServerGapAmongNewest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Open_SlowServerNoGap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Scroll_PageBubbles)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Scroll_SameModelPlainText)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    World here;
    world = &here;
    here.engine.addImportPath(QStringLiteral("qrc:/"));
    here.device = here.network.startedChatDevice(here.network.createAccount(QStringLiteral("Bench")));
    std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &here.device->chat());
    here.handle = std::make_unique<ChatSessionHandle>(chat, here.device->chat().session());
    here.million = groupOnServer(QStringLiteral("A million"));
    here.mixed = groupOnServer(QStringLiteral("Mixed"));
    here.gapped = groupOnServer(QStringLiteral("Back from a trip"));
    here.unbroken = groupOnServer(QStringLiteral("Never away"));
    TestAsync::run(here.device->chat().syncConversationRoster());
    fillOnServerAndHere(here.gapped);
    fillOnServerAndHere(here.unbroken);
    serveHistorySlowly();
    MessageStore &store = here.device->store();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer writing;
    writing.start();
    TestAsync::run(storeHistory(store, here.device->uin(), millionMessages, [&](qint64 seq) {
        return plainMessage(here.million, seq, now - millionMessages * 1000);
    }));
    std::cerr << "stored 1,000,000 messages in " << writing.elapsed() / 1000.0 << " s" << std::endl;
    TestAsync::run(storePictures(store));
    TestAsync::run(storeHistory(store, here.device->uin(), scrolledMessages, [&](qint64 seq) {
        return mixedMessage(here.mixed, seq, now - qint64(scrolledMessages) * 20 * 60'000);
    }));
    here.window.resize(windowSize);
    here.window.show();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mixedPage().reset();
    return 0;
}
