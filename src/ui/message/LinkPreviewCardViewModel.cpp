#include "ui/message/LinkPreviewCardViewModel.h"

#include "media/LinkPreviewDescriptor.h"
#include "media/LinkPreviewSource.h"
#include "platform/AsyncTask.h"

#include <QImageReader>

namespace {

LinkPreviewDescriptor describe(const QString &url)
{
    return LinkPreviewDescriptor::fromUrl(QUrl(url, QUrl::StrictMode));
}

QString glyph(LinkPreviewIcon icon)
{
    switch (icon) {
    case LinkPreviewIcon::photo:
        return QStringLiteral("\ue410");
    case LinkPreviewIcon::playOutlined:
        return QStringLiteral("\ue039");
    case LinkPreviewIcon::playFilled:
        return QStringLiteral("\ue038");
    case LinkPreviewIcon::equalizer:
        return QStringLiteral("\ue01d");
    case LinkPreviewIcon::videoOnDemand:
        return QStringLiteral("\ue63a");
    case LinkPreviewIcon::film:
        return QStringLiteral("\ue02c");
    case LinkPreviewIcon::album:
        return QStringLiteral("\ue019");
    case LinkPreviewIcon::globe:
        break;
    }
    return QStringLiteral("\ue894"); // language
}

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString &candidate : candidates) {
        if (!candidate.trimmed().isEmpty()) {
            return candidate.trimmed();
        }
    }
    return {};
}

} // namespace

#define TALVO_CARD_SETTER(Name, member)                                                                                \
    void LinkPreviewCardViewModel::Name(const QString &value)                                                         \
    {                                                                                                                  \
        if (value == member) {                                                                                         \
            return;                                                                                                    \
        }                                                                                                              \
        member = value;                                                                                                \
        Q_EMIT changed();                                                                                              \
    }

TALVO_CARD_SETTER(setUrl, _url)
TALVO_CARD_SETTER(setStoredTitle, _storedTitle)
TALVO_CARD_SETTER(setStoredDescription, _storedDescription)
TALVO_CARD_SETTER(setStoredSiteName, _storedSiteName)
#undef TALVO_CARD_SETTER

void LinkPreviewCardViewModel::setStoredImageRef(const QString &value)
{
    if (value == _storedImageRef) {
        return;
    }
    _storedImageRef = value;
    Q_EMIT changed();
    loadStoredImage();
}

void LinkPreviewCardViewModel::setSource(MessageMediaSource *source)
{
    if (source == _source) {
        return;
    }
    _source = source;
    Q_EMIT changed();
    loadStoredImage();
}

void LinkPreviewCardViewModel::setOpener(WebLinkOpener *opener)
{
    if (opener == _opener) {
        return;
    }
    _opener = opener;
    Q_EMIT changed();
}

void LinkPreviewCardViewModel::loadStoredImage()
{
    const quint64 generation = ++_generation;
    _storedImagePath.clear();
    if (_source && !_storedImageRef.isEmpty()) {
        startDetached(_loadStoredImage(generation), QStringLiteral("message.linkCard"));
    }
}

QCoro::Task<> LinkPreviewCardViewModel::_loadStoredImage(quint64 generation)
{
    QPointer self(this);
    QString path;
    try {
        path = co_await _source->loadImageFile(_storedImageRef);
    } catch (...) {
        co_return; // a stored image that cannot be had leaves the card without a picture
    }
    if (!self || generation != _generation || !QImageReader(path).canRead()) {
        co_return;
    }
    _storedImagePath = path;
    Q_EMIT changed();
}

QString LinkPreviewCardViewModel::site() const
{
    QString host = QUrl(_url, QUrl::StrictMode).host();
    if (host.startsWith(QLatin1String("www."))) {
        host = host.mid(4);
    }
    return firstNonEmpty({_storedSiteName, host});
}

QString LinkPreviewCardViewModel::label() const
{
    return describe(_url).label().value_or(site());
}

QString LinkPreviewCardViewModel::title() const
{
    return firstNonEmpty({_storedTitle, site(), _url});
}

QString LinkPreviewCardViewModel::description() const
{
    return firstNonEmpty({_storedDescription});
}

QString LinkPreviewCardViewModel::iconGlyph() const
{
    return glyph(describe(_url).icon());
}

QString LinkPreviewCardViewModel::overlayGlyph() const
{
    const auto overlay = describe(_url).overlayIcon();
    return overlay ? glyph(*overlay) : QString();
}

double LinkPreviewCardViewModel::aspectRatio() const
{
    return describe(_url).aspectRatio();
}

bool LinkPreviewCardViewModel::isCompact() const
{
    const auto descriptor = describe(_url);
    return descriptor.kind() == LinkPreviewKind::audio && !descriptor.label() && _storedImageRef.isEmpty();
}

LinkPreviewCardViewModel::Thumbnail LinkPreviewCardViewModel::thumbnail() const
{
    if (!_storedImageRef.isEmpty()) {
        return _storedImagePath.isEmpty() ? NoThumbnail : StoredPicture;
    }
    const auto descriptor = describe(_url);
    const bool generated = descriptor.kind() == LinkPreviewKind::video
                           || (descriptor.kind() == LinkPreviewKind::audio && descriptor.label())
                           || descriptor.label() == QStringLiteral("Kinopoisk")
                           // Pictures on the network are not fetched by the card; an image link
                           // gets the drawn background instead.
                           || descriptor.kind() == LinkPreviewKind::image;
    return generated ? Generated : NoThumbnail;
}

bool LinkPreviewCardViewModel::isOpenable() const
{
    return LinkPreviewSource::openableLink(_url).has_value();
}

void LinkPreviewCardViewModel::open()
{
    const auto link = LinkPreviewSource::openableLink(_url);
    if (!link) {
        return;
    }
    if (_opener) {
        _opener->open(*link);
    } else {
        WebLinkOpener().open(*link);
    }
}
