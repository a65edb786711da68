#pragma once

#include "media/LinkServiceHosts.h"

#include <QString>
#include <QUrl>

#include <optional>

enum class LinkPreviewKind : quint8 { image, video, audio, generic };

// The icons a link card draws, by meaning; the view picks the glyphs.
enum class LinkPreviewIcon : quint8 { photo, playOutlined, playFilled, equalizer, videoOnDemand, film, album, globe };

// What a link is, judged from its host and path alone: its kind, the service's name, icons and the
// thumbnail's aspect ratio. Immutable.
class LinkPreviewDescriptor
{
public:
    struct Fields
    {
        LinkPreviewKind kind = LinkPreviewKind::generic;
        std::optional<QString> label{};
        LinkPreviewIcon icon = LinkPreviewIcon::globe;
        std::optional<LinkPreviewIcon> overlayIcon{};
        double aspectRatio = 1.91;

        bool operator==(const Fields &) const = default;
    };

    LinkPreviewDescriptor() = default;
    explicit LinkPreviewDescriptor(Fields fields) : _fields(std::move(fields)) {}

    // The first matching row of the table; a link that does not parse is generic.
    static LinkPreviewDescriptor fromUrl(const QUrl &url, const LinkServiceHosts &hosts = LinkServiceHosts::real());

    LinkPreviewKind kind() const { return _fields.kind; }
    const std::optional<QString> &label() const { return _fields.label; }
    LinkPreviewIcon icon() const { return _fields.icon; }
    const std::optional<LinkPreviewIcon> &overlayIcon() const { return _fields.overlayIcon; }
    double aspectRatio() const { return _fields.aspectRatio; }
    const Fields &fields() const { return _fields; }

    bool operator==(const LinkPreviewDescriptor &) const = default;

private:
    Fields _fields;
};
