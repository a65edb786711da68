#pragma once

#include "media/LinkServiceHosts.h"
#include "media/RemoteLinkPreview.h"
#include "net/GuardedWebFetch.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

template<typename T>
class KeyedSharedRuns;

// Looks links of four known services up on the network for their preview cards: YouTube and
// SoundCloud through their oEmbed answers, Kinopoisk from the link alone, VK Video through its
// embed, video and mobile pages. Every request goes through GuardedWebFetch (public addresses
// only, rechecked redirects, 3 s time-outs, bodies capped at 262,144 bytes); thumbnails must pass
// the same address check. Results, including "nothing found", are kept for the run; cards asking
// for a link under lookup share it. UI thread only.
class RemoteLinkPreviewResolver
{
public:
    static constexpr std::chrono::milliseconds timeout{3000};
    static constexpr qint64 maxBodyBytes = 262'144;

    RemoteLinkPreviewResolver(GuardedWebFetch fetch, LinkServiceHosts hosts);
    ~RemoteLinkPreviewResolver();

    // The program's resolver: the system's name resolution, public addresses, platform trust.
    static RemoteLinkPreviewResolver &instance();

    QCoro::Task<std::optional<RemoteLinkPreview>> resolve(QString link);

    // How many lookups have started (not answered from the cache or shared).
    int lookups() const { return _lookups; }

private:
    QCoro::Task<std::optional<RemoteLinkPreview>> _fetch(QString link);
    QCoro::Task<std::optional<RemoteLinkPreview>> _youTube(QUrl url, bool shortLink);
    QCoro::Task<std::optional<RemoteLinkPreview>> _oEmbed(QString host, QUrl link);
    QCoro::Task<std::optional<RemoteLinkPreview>> _vk(QUrl url);
    QCoro::Task<std::optional<RemoteLinkPreview>> _vkEmbed(QString ownerId, QString videoId);
    QCoro::Task<std::optional<RemoteLinkPreview>> _vkMobile(QUrl url);
    QCoro::Task<std::optional<QString>> _checkedThumbnail(std::optional<QString> link);
    QCoro::Task<std::optional<GuardedWebFetch::Response>> _get(QUrl url, QByteArray accept, bool followRedirects);
    QUrl _serviceUrl(const QString &host, const QString &path) const;

    GuardedWebFetch _fetcher;
    LinkServiceHosts _hosts;
    QHash<QString, std::optional<RemoteLinkPreview>> _cache;
    std::unique_ptr<KeyedSharedRuns<std::optional<RemoteLinkPreview>>> _inFlight;
    int _lookups = 0;
};
