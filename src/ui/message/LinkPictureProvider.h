#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

// Serves pictures from the network to link preview cards as "image://talvo-link/<encoded URL>",
// through the guarded loader (checked addresses, rechecked redirects, size limit), decoded off the
// UI thread at card size. Loads run on the UI thread's event loop; a failure gives an empty picture.
// Requests for one picture at one size share one load, and loaded pictures are kept (up to
// 64 MiB), so that a conversation showing one link many times fetches it once.
class LinkPictureProvider : public QQuickAsyncImageProvider
{
public:
    using Loader = std::function<QCoro::Task<std::optional<QImage>>(QUrl url, QSize box)>;

    static constexpr const char *providerId = "talvo-link";

    // The program's loader: system name resolution within 3 s, public addresses, platform trust.
    LinkPictureProvider();
    explicit LinkPictureProvider(Loader loader);

    // The image source that shows `url` through this provider.
    static QString sourceFor(const QString &url);

    // Registers a provider with the engine (the engine owns it).
    static void install(QQmlEngine &engine, Loader loader = {});

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    struct State;

    static QCoro::Task<> deliver(Loader loader, std::shared_ptr<State> state, QUrl url,
                                 QPointer<QQuickImageResponse> response);

    Loader _loader;
    std::shared_ptr<State> _state;
};
