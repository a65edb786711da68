/*
 * Downloads one picture and decodes it for a card. load() asks only for image bodies, checks
 * status and size, then decodes on a pool thread; a refused response, an undecodable picture and
 * an exception all end as nullopt.
 */
#include "media/LinkPreviewImageLoader.h"

#include "media/ScaledImageDecode.h"
#include "platform/Log.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

LinkPreviewImageLoader::LinkPreviewImageLoader(GuardedWebFetch fetch)
    : _fetch(std::move(fetch))
{}

QCoro::Task<std::optional<QImage>> LinkPreviewImageLoader::load(QUrl url, QSize box) const
{
    GuardedWebFetch::Options options;
    options.headers = {{"accept", "image/*"}};
    // One byte past the limit tells a picture that is too large from one that just fits.
    options.maxBodyBytes = maxImageBytes + 1;
    options.wantsBody = [](const QByteArray &contentType) {
        return QString::fromLatin1(contentType).trimmed().toLower().startsWith(QLatin1String("image/"));
    };
    try {
        const auto response = co_await _fetch.get(std::move(url), std::move(options));
        // A body of 10,485,760 bytes passes; one of 10,485,761, which the request still allows, is
        // refused.
        if (!response || response->status < 200 || response->status >= 300 || response->body.isEmpty()
            || response->body.size() > maxImageBytes) {
            co_return std::nullopt;
        }
        // run() keeps its own copies of the body and box, so the worker does not depend on this
        // frame.
        QFuture<QImage> decoding = QtConcurrent::run(&ScaledImageDecode::coveringBytes, response->body, box);
        const QImage image = co_await decoding;
        // A null image means that the bytes could not be decoded, whatever their content type
        // claimed.
        if (image.isNull()) {
            co_return std::nullopt;
        }
        co_return image;
    } catch (const std::exception &error) {
        qCDebug(logMedia).noquote() << logLine(QStringLiteral("linkPreview imageFailed"),
                                               {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
        co_return std::nullopt;
    }
}
