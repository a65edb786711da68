#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Reads what a link preview needs out of the pages and answers of the known video services:
// YouTube and Kinopoisk ids, VK Video's embed page, video page and mobile page, and oEmbed JSON.
// Pure functions over text; nothing here touches the network.
namespace VideoPageText {

// "&amp;", "&lt;", "&gt;", "&quot;", "&#39;" and "&nbsp;" decoded, in that order; none for none or "".
std::optional<QString> decodeHtml(const std::optional<QString> &text);
// Tags replaced by blanks, runs of white space by one blank, trimmed; none when nothing is left.
std::optional<QString> stripHtml(const std::optional<QString> &text);

// At least six letters, digits, "_" or "-": from the short-link host's first segment, or the main
// host's "v" query value, or its "shorts/<id>" and "embed/<id>" paths.
std::optional<QString> youTubeVideoId(const QUrl &url, bool shortLinkHost);
// The first all-digit segment after a segment "film" (any case).
std::optional<QString> kinopoiskFilmId(const QUrl &url);

struct VkVideoIds
{
    QString ownerId; // with its sign
    QString videoId;
};
// "/video-123_456" and "/video123_456" (any case), nothing more.
std::optional<VkVideoIds> vkVideoIds(const QString &path);

// The embed page's title: the first "media=" parameter, base64url-decoded as UTF-8.
std::optional<QString> vkEmbedTitle(const QString &html);
// The widest escaped https video thumbnail of the embed page (a later one wins a tie).
std::optional<QString> vkEmbedThumbnail(const QString &html);

struct VkPage
{
    std::optional<QString> title;
    std::optional<QString> owner;
    std::optional<QString> picture;
};
VkPage vkVideoPage(const QString &html);

// The first https picture on VK's numbered image servers under `imageDomain`.
std::optional<QString> vkMobileThumbnail(const QString &html, const QString &imageDomain);

struct OEmbed
{
    std::optional<QString> title;
    std::optional<QString> authorName;
    std::optional<QString> providerName;
    std::optional<QString> thumbnailUrl;
};
// Strict UTF-8 JSON object; none otherwise. Blank strings count as absent; values are trimmed.
std::optional<OEmbed> oEmbed(const QByteArray &body);

} // namespace VideoPageText
