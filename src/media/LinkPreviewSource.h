#pragma once

#include "media/LinkServiceHosts.h"

#include <QString>
#include <QUrl>

#include <optional>

// Which link a message's preview card shows, whether the metadata stored with the message belongs
// to it, and which links a tap may open.
namespace LinkPreviewSource {

// The first http(s) link of the text that parses with a host; none otherwise.
std::optional<QString> textLink(const QString &text);

// A sign-in page of the Yandex services or VK that stands for another link.
bool isWrapperLink(const QUrl &url, const LinkServiceHosts &hosts = LinkServiceHosts::real());

// The stored preview URL, or the text's own link when the stored one is missing, a sign-in wrapper,
// or points to an unlabelled page while the text links to a known service.
std::optional<QString> sourceUrl(const std::optional<QString> &storedUrl, const QString &text,
                                 const LinkServiceHosts &hosts = LinkServiceHosts::real());

// The stored title, description, site name and image describe exactly the source link.
bool usesStoredMetadata(const std::optional<QString> &storedUrl, const std::optional<QString> &sourceUrl,
                        const LinkServiceHosts &hosts = LinkServiceHosts::real());

// The link a tap on the card opens: only web links (http, https) with a host. Whatever the sender
// stored otherwise (file:, shares, custom handlers, scripts) is never handed to the system.
std::optional<QUrl> openableLink(const QString &url);

} // namespace LinkPreviewSource
