#pragma once

#include "protocol/LinkPreviewSnapshot.h"

#include <QString>

#include <optional>

// Reads a page's Open Graph, Twitter and title metadata into a link preview.
class LinkPreviewParser
{
public:
    static constexpr int maxTitleLength = 180;
    static constexpr int maxDescriptionLength = 320;
    static constexpr int maxSiteNameLength = 80;

    // The preview of a page fetched from url; none when it has nothing to show.
    static std::optional<LinkPreviewSnapshot> parse(const QString &url, const QString &page);

    // The content of the first <meta> tag whose attribute (property or name) has the value.
    static std::optional<QString> extractMetaContent(const QString &page, const QString &attribute,
                                                     const QString &value);
    static std::optional<QString> extractTitleTag(const QString &page);
    // Only the handful of entities that titles and descriptions commonly carry.
    static QString decodeHtmlEntities(const QString &text);
    // Blanks collapsed and trimmed; a text longer than maxLength is cut and ends in "…".
    static std::optional<QString> normalizePreviewText(const std::optional<QString> &text, int maxLength);
    // The address's host in lower case without a leading "www.".
    static std::optional<QString> humanizeHostname(const QString &url);
};
