#pragma once

#include "media/LinkPreviewFetcher.h"
#include "net/LinkTargetCheck.h"
#include "protocol/LinkPreviewSnapshot.h"

#include <QHash>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Link previews for outgoing messages: finds the first web link of a text, refuses links into
// non-public networks, fetches the page (or, for a direct media link, reads the address alone)
// and remembers every result, the absence of a preview included, for a day.
class LinkPreviewService
{
public:
    static constexpr std::chrono::hours cacheLifetime{24};

    LinkPreviewService();
    LinkPreviewService(LinkTargetCheck check, QSslConfiguration tls);

    // Never fails: anything unusable, refused or broken yields none.
    QCoro::Task<std::optional<LinkPreviewSnapshot>> resolveForText(std::optional<QString> text);

private:
    struct CachedPreviewEntry
    {
        std::optional<LinkPreviewSnapshot> snapshot;
        qint64 expiresAtMs = 0;
    };
    struct PendingFetch;
    // Shared with running resolutions, so the service may go away while a fetch is under way.
    struct State
    {
        LinkTargetCheck check;
        LinkPreviewFetcher fetcher;
        QHash<QString, CachedPreviewEntry> cache;
        QHash<QString, std::shared_ptr<PendingFetch>> inFlight;
    };

    static QCoro::Task<std::optional<LinkPreviewSnapshot>> _resolve(std::shared_ptr<State> state,
                                                                    std::optional<QString> text);
    static std::optional<QUrl> _parsePreviewUrl(const QString &text);
    static std::optional<LinkPreviewSnapshot> _buildDirectMediaPreview(const QUrl &url);
    static std::optional<QString> _deriveFileTitle(const QUrl &url);

    std::shared_ptr<State> _state;
};
