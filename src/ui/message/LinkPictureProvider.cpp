#include "ui/message/LinkPictureProvider.h"

#include "media/LinkPreviewImageLoader.h"
#include "media/RemoteLinkPreviewResolver.h"
#include "net/PlatformTrust.h"
#include "platform/AsyncTask.h"
#include "platform/KeyedSharedRuns.h"

#include <QCache>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextureFactory>

#include <memory>

// Large enough for a card on a high-density screen.
constexpr QSize pictureBox(1024, 1024);

// Used on the UI thread only.
struct LinkPictureProvider::State
{
    KeyedSharedRuns<std::optional<QImage>> loads;
    QCache<QString, QImage> pictures{64 * 1024 * 1024};
};

namespace {

class LinkPictureResponse : public QQuickImageResponse
{
public:
    QQuickTextureFactory *textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(_image); }
    QString errorString() const override { return _image.isNull() ? QStringLiteral("no picture") : QString(); }

    void deliver(QImage image)
    {
        _image = std::move(image);
        Q_EMIT finished();
    }

private:
    QImage _image;
};

QCoro::Task<std::optional<QImage>> loadOrNone(LinkPictureProvider::Loader loader, QUrl url, QSize box)
{
    try {
        co_return co_await loader(std::move(url), box);
    } catch (...) {
        co_return std::nullopt;
    }
}

LinkPictureProvider::Loader programLoader()
{
    auto loader = std::make_shared<LinkPreviewImageLoader>(
        GuardedWebFetch(LinkTargetCheck().withResolveLimit(RemoteLinkPreviewResolver::timeout),
                        PlatformTrust::clientConfiguration()));
    return [loader](QUrl url, QSize box) { return loader->load(std::move(url), box); };
}

} // namespace

LinkPictureProvider::LinkPictureProvider()
    : LinkPictureProvider(programLoader())
{}

LinkPictureProvider::LinkPictureProvider(Loader loader)
    : _loader(std::move(loader)), _state(std::make_shared<State>())
{}

QCoro::Task<> LinkPictureProvider::deliver(Loader loader, std::shared_ptr<State> state, QUrl url,
                                           QPointer<QQuickImageResponse> response)
{
    const QString key = url.toString();
    std::optional<QImage> image;
    if (const QImage *kept = state->pictures.object(key)) {
        image = *kept;
    } else {
        // One size for every card: a card's frame settles its size over a few layout passes, and
        // the picture should be fetched once, not once per pass. The view scales it.
        std::function<QCoro::Task<std::optional<QImage>>()> start = [loader, url] {
            return loadOrNone(loader, url, pictureBox);
        };
        image = co_await state->loads.run(key, std::move(start));
        if (image && !state->pictures.contains(key)) {
            state->pictures.insert(key, new QImage(*image), qsizetype(image->sizeInBytes()));
        }
    }
    if (auto *picture = static_cast<LinkPictureResponse *>(response.data())) {
        picture->deliver(image.value_or(QImage()));
    }
}

QString LinkPictureProvider::sourceFor(const QString &url)
{
    return QStringLiteral("image://") + QLatin1String(providerId) + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(url));
}

void LinkPictureProvider::install(QQmlEngine &engine, Loader loader)
{
    engine.addImageProvider(QLatin1String(providerId),
                            loader ? new LinkPictureProvider(std::move(loader)) : new LinkPictureProvider());
}

QQuickImageResponse *LinkPictureProvider::requestImageResponse(const QString &id, const QSize &)
{
    auto *response = new LinkPictureResponse;
    // The response lives on the UI thread with its load, so that it is deleted there even when the
    // image loader's thread has already stopped.
    response->moveToThread(QCoreApplication::instance()->thread());
    QPointer<QQuickImageResponse> guarded(response);
    const QUrl url(QUrl::fromPercentEncoding(id.toLatin1()), QUrl::StrictMode);
    // Called on the image loader's thread: the fetch runs on the UI thread, where the network,
    // name resolution and time-outs live.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [loader = _loader, state = _state, url, guarded] {
            startDetached(deliver(loader, state, url, guarded), QStringLiteral("message.linkPicture"));
        },
        Qt::QueuedConnection);
    return response;
}
