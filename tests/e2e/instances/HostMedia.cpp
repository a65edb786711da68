/*
 * Answers two commands about video in the program's window, and puts fake call devices in place of
 * the machine's. The swap goes through the shared ShellDependencies, so it must come before the
 * program takes its chat engines from there. The commands work on an object the caller has already
 * found. Frame counts are kept by sink and grow from the sink's signal between commands, so two
 * answers can be compared.
 */
#include "HostMedia.h"

#include "HostJson.h"

#include "chat/ChatEngineFactory.h"
#include "net/PlatformTrust.h"
#include "support/TestMediaSources.h"
#include "ui/shell/ShellDependencies.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVideoSink>

#include <optional>

void HostMedia::installFakeDevices(quint32 argb)
{
    auto sources = std::make_shared<TestMediaSourceFactory>();
    sources->setVideoColour(argb);
    VoiceCallServiceOptions calls;
    calls.mediaSources = std::move(sources);
    calls.audioOutput = std::make_shared<CountingAudioOutput>();
    // Starts from the dependencies already set, so that only the chat engines are replaced.
    ShellDependencies dependencies = ShellDependencies::current();
    dependencies.chat.engines = std::make_shared<const ChatEngineFactory>(PlatformTrust::clientConfiguration(), std::move(calls));
    ShellDependencies::setCurrent(std::move(dependencies));
}

bool HostMedia::handles(const QString &command)
{
    return command == QLatin1String("frames") || command == QLatin1String("pixel");
}

QJsonObject HostMedia::answer(const QString &command, QObject *object, QQuickWindow *window)
{
    if (command == QLatin1String("frames")) {
        const std::optional<int> frames = _framesOf(object);
        if (!frames) {
            return HostJson:: failure(QStringLiteral("frames needs a VideoOutput"));
        }
        return {{QStringLiteral("ok"), true}, {QStringLiteral("value"), *frames}};
    }
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !window) {
        return HostJson:: failure(QStringLiteral("pixel needs an item of the window"));
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QImage grab = window->grabWindow();
    // The grab is in device pixels, the centre in window units. A window 400 wide grabbed 800 wide
    // gives 2, so a centre of (100, 50) reads pixel (200, 100).
    const qreal ratio = grab.width() / qMax<qreal>(1, window->width());
    const QPoint at = (centre * ratio).toPoint();
    // A grab that failed is a null image with an empty rectangle, so it ends here too.
    if (!grab.rect().contains(at)) {
        return HostJson:: failure(QStringLiteral("the item's centre is outside the window"));
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("value"), QColor(grab.pixel(at)).name(QColor::HexRgb)}};
}

std::optional<int> HostMedia::_framesOf(QObject *videoOutput)
{
    auto *sink = videoOutput ? videoOutput->property("videoSink").value<QVideoSink *>() : nullptr;
    if (!sink) {
        return std::nullopt;
    }
    if (const auto counted = _frames.constFind(sink); counted != _frames.constEnd()) {
        return **counted;
    }
    // Shared by the map and the signal's handler, so the count lives until both let go.
    auto count = std::make_shared<int>(0);
    _frames.insert(sink, count);
    connect(sink, &QVideoSink::videoFrameChanged, this, [count] { ++*count; });
    // A new sink may get the address of a destroyed one; a leftover entry would hand it the old
    // count.
    connect(sink, &QObject::destroyed, this, [this, sink] { _frames.remove(sink); });
    return 0;
}
