// Message rendering. Scrolling: a ListView of 10,000 mixed bubbles moved one viewport per frame,
// counting the bubbles made per second of making them (and the whole frame's time), beside the same
// view with a plain Text delegate (the raw baseline), same run. Pictures: a 4000x3000 JPEG to a bubble-sized picture through the preview's
// decode, beside QImageReader with setScaledSize alone; and the longest stall of the UI thread
// while 20 such decodes run at once. Run under Xvfb with the xcb platform.
#include "media/ScaledImageDecode.h"
#include "ui/message/MessageBubbleData.h"
#include "ui/message/MessageMediaSource.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <array>
#include <iostream>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_MessagePlugin)

namespace {

using Fields = MessageBubbleData::Fields;

QString photoPath;
QTemporaryDir *workDir = nullptr;

// A conversation's pictures already on the device, with their stored sizes and previews, and its
// attachments' entries, as the chat service has them after a sync.
class StoredMedia : public MessageMediaSource
{
public:
    explicit StoredMedia(const QTemporaryDir &dir)
    {
        for (int i = 0; i < int(std::size(_previews)); ++i) {
            QImage preview(320, 240, QImage::Format_RGB32);
            preview.fill(QColor::fromHsv(i * 45, 160, 200));
            _previews[i] = dir.filePath(QStringLiteral("preview-%1.jpg").arg(i));
            preview.save(_previews[i], "JPG", 85);
        }
    }

    QCoro::Task<QString> loadImageFile(QString mediaRef) override { co_return preview(mediaRef); }
    QCoro::Task<std::optional<LocalMediaEntry>> mediaEntry(QString mediaRef) override
    {
        if (mediaRef.startsWith(QLatin1String("photo-"))) {
            co_return LocalMediaEntry({.mediaRef = mediaRef, .mimeType = QStringLiteral("image/jpeg"), .imageWidth = 1600,
                                       .imageHeight = 1200, .previewPath = preview(mediaRef)});
        }
        if (mediaRef.startsWith(QLatin1String("file-"))) {
            co_return LocalMediaEntry({.mediaRef = mediaRef, .mimeType = QStringLiteral("application/pdf"), .fileSize = 48'213,
                                       .fileName = mediaRef + QStringLiteral(".pdf")});
        }
        co_return std::nullopt;
    }
    QCoro::Task<QString> loadPlayableVideoFile(QString, QString) override { return unavailable("no videos"); }
    QCoro::Task<QString> loadMediaFile(QString, QString) override { return unavailable("not on the device"); }
    // Only the pictures are here; the attachments' files never were.
    QCoro::Task<bool> isOnDevice(QString mediaRef) override { co_return mediaRef.startsWith(QLatin1String("photo-")); }

private:
    QString preview(const QString &mediaRef) const { return _previews[qHash(mediaRef) % std::size(_previews)]; }
    // Fails through the task it hands back, as the program's own source does, never at the call.
    static QCoro::Task<QString> unavailable(const char *why)
    {
        throw std::runtime_error(why);
        co_return QString();
    }

    std::array<QString, 8> _previews;
};

LocalReactionSummary reaction(const char *emoji, int count)
{
    return LocalReactionSummary({.emoji = QString::fromUtf8(emoji), .count = count});
}

// Row i of the mixed history: texts of 1 to 6 lines, replies, forwards, reactions, group senders,
// pictures already on the device, link cards, files and voice notes.
MessageBubbleData row(int i)
{
    static const QString line = QStringLiteral("A line of an ordinary message about the day's plans. ");
    Fields fields{.text = line.repeated(1 + i % 6), .timeLabel = QStringLiteral("12:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                  .isOutgoing = i % 3 == 0};
    switch (i % 8) {
    case 1:
        fields.replyPreview = MessageReplyPreviewData({.authorLabel = QStringLiteral("Anna"), .excerpt = line});
        break;
    case 2:
        fields.forwardHeader = MessageForwardHeaderData({.authorLabel = QStringLiteral("Boris"),
                                                         .prefix = QStringLiteral("Forwarded from"),
                                                         .sourceName = QStringLiteral("News")});
        break;
    case 3:
        fields.isImage = true;
        fields.mediaRef = QStringLiteral("photo-%1").arg(i);
        fields.text = i % 2 ? QString() : QStringLiteral("Caption");
        break;
    case 4:
        fields.text = QStringLiteral("https://example.org/article/%1").arg(i);
        fields.linkPreviewUrl = fields.text;
        fields.linkPreviewTitle = QStringLiteral("An article");
        fields.linkPreviewsEnabled = true;
        break;
    case 5:
        fields.isFile = true;
        fields.mediaRef = QStringLiteral("file-%1").arg(i);
        fields.text = QStringLiteral("report-%1.pdf").arg(i);
        break;
    case 6:
        fields.isVoice = true;
        fields.mediaRef = QStringLiteral("voice");
        break;
    default:
        break;
    }
    if (i % 4 == 0) {
        fields.reactions = {reaction("👍", 2), reaction("🔥", 1)};
    }
    if (!fields.isOutgoing && i % 5 == 0) {
        fields.isGroup = true;
        fields.senderName = QStringLiteral("Member %1").arg(i % 17);
    }
    return MessageBubbleData(std::move(fields));
}

QVariantList history()
{
    QVariantList rows;
    for (int i = 0; i < 10'000; ++i) {
        rows.append(QVariant::fromValue(row(i)));
    }
    return rows;
}

const QByteArray bubbleView = R"(
import QtQuick
import Talvo.Message
ListView {
    property int made: 0
    property MessageMediaSource media
    width: 420; height: 800
    cacheBuffer: 0
    delegate: MessageBubble {
        required property var modelData
        viewWidth: 420
        bubble: modelData
        mediaSource: ListView.view.media
        Component.onCompleted: ListView.view.made++
    }
}
)";

const QByteArray textView = R"(
import QtQuick
ListView {
    property int made: 0
    property QtObject media
    width: 420; height: 800
    cacheBuffer: 0
    delegate: Text {
        required property var modelData
        width: 420
        wrapMode: Text.Wrap
        text: modelData.text
        Component.onCompleted: ListView.view.made++
    }
}
)";

constexpr int warmUpViewports = 10;
constexpr int processWarmUpViewports = 100;

// One view of the history in a window of its own, moved on one viewport at a time.
class ScrolledView
{
public:
    ScrolledView(QQmlEngine &engine, const QByteArray &qml, QObject *media)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/View.qml")));
        _object.reset(component.createWithInitialProperties(
            {{QStringLiteral("model"), history()}, {QStringLiteral("media"), QVariant::fromValue(media)}}));
        if (!_object) {
            _error = component.errorString();
            return;
        }
        _view = qobject_cast<QQuickItem *>(_object.get());
        _window.resize(420, 800);
        _view->setParentItem(_window.contentItem());
        QObject::connect(&_window, &QQuickWindow::frameSwapped, &_frames, &QEventLoop::quit);
        _window.show();
        _frames.exec();
    }

    QString error() const { return _error; }
    int made() const { return _view->property("made").toInt(); }

    // Moves on by one viewport and shows it; gives the time spent making its delegates and the
    // whole frame's.
    std::pair<double, double> next()
    {
        QElapsedTimer timer;
        timer.start();
        double y = _view->property("contentY").toDouble() + 800;
        if (y > _view->property("contentHeight").toDouble() - 800) {
            y = 0;
        }
        _view->setProperty("contentY", y);
        // The new viewport's delegates are made here, the frame below only draws them.
        QMetaObject::invokeMethod(_view, "forceLayout");
        const double making = timer.nsecsElapsed() / 1e9;
        _window.update();
        _frames.exec(); // one frame shows the new viewport
        return {making, timer.nsecsElapsed() / 1e9};
    }

private:
    QString _error;
    std::unique_ptr<QObject> _object;
    QQuickItem *_view = nullptr;
    QQuickWindow _window;
    QEventLoop _frames;
};

// Both views scroll a while before either is measured: what the process does once while it grows
// (its heap, the fonts' glyph caches) would otherwise weigh on whichever view is measured first.
void warmUpProcess()
{
    static const bool done = [] {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        StoredMedia media(*workDir);
        for (const QByteArray *qml : {&bubbleView, &textView}) {
            ScrolledView view(engine, *qml, &media);
            for (int i = 0; view.error().isEmpty() && i < processWarmUpViewports; ++i) {
                view.next();
            }
        }
        return true;
    }();
    Q_UNUSED(done);
}

void scroll(benchmark::State &state, const QByteArray &qml)
{
    warmUpProcess();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    StoredMedia media(*workDir);
    ScrolledView view(engine, qml, &media);
    if (!view.error().isEmpty()) {
        state.SkipWithError(qPrintable(view.error()));
        return;
    }
    // Untimed warm-up of this view: what a view does once (finding the fallback fonts for the first
    // emoji and symbols, compiling shaders) is not part of scrolling.
    for (int i = 0; i < warmUpViewports; ++i) {
        view.next();
    }

    qint64 made = 0;
    double creating = 0;
    for (auto _ : state) {
        const int before = view.made();
        const auto [making, frame] = view.next();
        creating += making;
        state.SetIterationTime(frame);
        made += view.made() - before;
    }
    // Delegates made per second of the time spent making them.
    state.counters["made_per_s"] = creating > 0 ? made / creating : 0;
    state.counters["made_per_frame"] = double(made) / state.iterations();
}

void BM_Scroll_Bubbles(benchmark::State &state)
{
    scroll(state, bubbleView);
}

void BM_Scroll_PlainText(benchmark::State &state)
{
    scroll(state, textView);
}

const QSize bubblePixels(260 * 2, 195 * 2);

void BM_Picture_PreviewDecode(benchmark::State &state)
{
    for (auto _ : state) {
        QImage image = ScaledImageDecode::croppedFile(photoPath, bubblePixels);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_Picture_ScaledReaderAlone(benchmark::State &state)
{
    for (auto _ : state) {
        QImageReader reader(photoPath);
        reader.setScaledSize(bubblePixels);
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The UI thread ticks every millisecond while 20 decodes run on workers; the longest gap between
// ticks is the worst stall a user would see.
void BM_Picture_TwentyAtOnce_LongestStall(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state) {
        QList<QFuture<QImage>> decodes;
        for (int i = 0; i < 20; ++i) {
            decodes.append(QtConcurrent::run(&ScaledImageDecode::croppedFile, photoPath, bubblePixels));
        }
        QElapsedTimer gap;
        gap.start();
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
            if (std::all_of(decodes.cbegin(), decodes.cend(), [](const QFuture<QImage> &f) { return f.isFinished(); })) {
                loop.quit();
            }
        });
        tick.start();
        loop.exec();
    }
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

BENCHMARK(BM_Scroll_Bubbles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Scroll_PlainText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Picture_PreviewDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture_ScaledReaderAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture_TwentyAtOnce_LongestStall)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir dir;
    workDir = &dir;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
        }
    }
    photoPath = dir.filePath(QStringLiteral("photo.jpg"));
    if (!photo.save(photoPath, "JPG", 90)) {
        std::cerr << "the test photo could not be written" << std::endl;
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
