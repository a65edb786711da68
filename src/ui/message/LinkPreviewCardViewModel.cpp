/*
 * Gathers what a link card shows from three places: the link itself, the values stored with the
 * message, and an optional remote lookup. Setters that affect the lookup call lookUp(), and those
 * that affect the stored picture call loadStoredImage(); each path has its own generation counter,
 * so restarting one does not discard the other's result. The getters keep no merged copy: they
 * choose among _remote, the stored values and _descriptor at each call, and changed() tells the
 * view to ask again.
 */
#include "ui/message/LinkPreviewCardViewModel.h"

#include "media/LinkPreviewDescriptor.h"
#include "media/LinkPreviewSource.h"
#include "media/RemoteLinkPreviewResolver.h"
#include "platform/AsyncTask.h"
#include "ui/message/LinkPictureProvider.h"

#include <QImageReader>
#include <QTimer>

namespace {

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
    // Reached by the globe, and by any value the switch does not list.
    return QStringLiteral("\ue894"); // language
}

// Whitespace alone counts as empty and the result is trimmed: "", "  " and " News " give "News".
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

// The stored texts only feed the getters and play no part in whether a lookup is allowed, so these
// setters announce the change without starting one.
#define TALVO_CARD_SETTER(Name, member)                                                                                \
    void LinkPreviewCardViewModel::Name(const QString &value)                                                         \
    {                                                                                                                  \
        if (value == member) {                                                                                         \
            return;                                                                                                    \
        }                                                                                                              \
        member = value;                                                                                                \
        Q_EMIT changed();                                                                                              \
    }

TALVO_CARD_SETTER(setStoredTitle, _storedTitle)
TALVO_CARD_SETTER(setStoredDescription, _storedDescription)
TALVO_CARD_SETTER(setStoredSiteName, _storedSiteName)
#undef TALVO_CARD_SETTER

void LinkPreviewCardViewModel::setUrl(const QString &url)
{
    if (url == _url) {
        return;
    }
    _url = url;
    // Read once here: every shown value asks for them again.
    const QUrl parsed(url, QUrl::StrictMode);
    _descriptor = LinkPreviewDescriptor::fromUrl(parsed);
    _host = parsed.host();
    if (_host.startsWith(QLatin1String("www."))) {
        _host = _host.mid(4);
    }
    Q_EMIT changed();
    lookUp();
}

void LinkPreviewCardViewModel::setStoredImageRef(const QString &value)
{
    if (value == _storedImageRef) {
        return;
    }
    _storedImageRef = value;
    Q_EMIT changed();
    loadStoredImage();
    lookUp();
}

void LinkPreviewCardViewModel::setAllowRemoteLinkPreview(bool allow)
{
    if (allow == _allowRemote) {
        return;
    }
    _allowRemote = allow;
    Q_EMIT changed();
    lookUp();
}

void LinkPreviewCardViewModel::setAllowServiceLinkPreview(bool allow)
{
    if (allow == _allowService) {
        return;
    }
    _allowService = allow;
    Q_EMIT changed();
    lookUp();
}

void LinkPreviewCardViewModel::lookUp()
{
    const quint64 generation = ++_lookupGeneration;
    // The old result goes at once, so details of a previous link, or ones no longer permitted, do
    // not stay while a new lookup runs or when none follows.
    if (_remote) {
        _remote.reset();
        Q_EMIT changed();
    }
    // After the bindings have set every input, so that a card asks once.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != _lookupGeneration || _url.isEmpty()) {
            return;
        }
        const LinkPreviewDescriptor &descriptor = _descriptor;
        // The service permission covers only links whose descriptor has a label; the remote
        // permission covers the others as well.
        const bool allowed = _allowRemote || (_allowService && descriptor.label());
        // An unlabelled link with a stored image is not looked up even when remote previews are
        // allowed. A labelled one is, since networkPicture() prefers its remote thumbnail to the
        // stored image.
        if (!allowed || (!descriptor.label() && !_storedImageRef.isEmpty())) {
            return;
        }
        ++_lookupsStarted;
        startDetached(_lookUp(_url, generation), QStringLiteral("message.linkLookup"));
    });
}

QCoro::Task<> LinkPreviewCardViewModel::_lookUp(QString url, quint64 generation)
{
    QPointer self(this);
    RemoteLinkPreviewResolver &resolver = _resolver ? *_resolver : RemoteLinkPreviewResolver::instance();
    std::optional<RemoteLinkPreview> found;
    try {
        found = co_await resolver.resolve(url);
    } catch (...) {
        co_return; // a failed lookup counts as no result
    }
    // After the wait the card may be gone or may show another link; `self` comes first because the
    // counter is a member.
    if (!self || generation != _lookupGeneration || !found) {
        co_return;
    }
    _remote = std::move(found);
    Q_EMIT changed();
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
    // Raised even when no load follows, so that removing the source or the ref also discards a
    // load under way.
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
    // canRead() looks at the file's contents, so a file in no supported image format leaves the
    // path empty and thumbnail() reports no picture.
    if (!self || generation != _generation || !QImageReader(path).canRead()) {
        co_return;
    }
    _storedImagePath = path;
    Q_EMIT changed();
}

QString LinkPreviewCardViewModel::site() const
{
    // What the lookup found comes before what the message stored, and the link's own host is the
    // last resort.
    return firstNonEmpty({_remote ? _remote->siteName.value_or(QString()) : QString(), _storedSiteName, _host});
}

QString LinkPreviewCardViewModel::label() const
{
    return _descriptor.label().value_or(site());
}

QString LinkPreviewCardViewModel::title() const
{
    return firstNonEmpty({_remote ? _remote->title.value_or(QString()) : QString(), _storedTitle, site(), _url});
}

QString LinkPreviewCardViewModel::description() const
{
    return firstNonEmpty({_remote ? _remote->description.value_or(QString()) : QString(), _storedDescription});
}

QString LinkPreviewCardViewModel::iconGlyph() const
{
    return glyph(_descriptor.icon());
}

QString LinkPreviewCardViewModel::overlayGlyph() const
{
    const auto overlay = _descriptor.overlayIcon();
    return overlay ? glyph(*overlay) : QString();
}

double LinkPreviewCardViewModel::aspectRatio() const
{
    return _descriptor.aspectRatio();
}

bool LinkPreviewCardViewModel::isCompact() const
{
    const LinkPreviewDescriptor &descriptor = _descriptor;
    // A stored image ref rules out the compact form even before its file has loaded, so the card
    // does not change form when the picture arrives.
    return descriptor.kind() == LinkPreviewKind::audio && !descriptor.label() && _storedImageRef.isEmpty()
           && !networkPicture();
}

// The order decides which picture wins. A remote thumbnail comes first for labelled links and
// links to pictures; otherwise a stored image keeps the network out; then a picture link serves as
// its own picture; last comes the thumbnail of an ordinary page.
std::optional<QString> LinkPreviewCardViewModel::networkPicture() const
{
    const LinkPreviewDescriptor &descriptor = _descriptor;
    const QString remote = _remote ? _remote->thumbnailUrl.value_or(QString()).trimmed() : QString();
    if (!remote.isEmpty() && (descriptor.label() || descriptor.kind() == LinkPreviewKind::image)) {
        return remote;
    }
    if (!_storedImageRef.isEmpty()) {
        return std::nullopt;
    }
    if (descriptor.kind() == LinkPreviewKind::image && LinkPreviewSource::openableLink(_url)) {
        return _url; // a link to a picture shows the picture itself
    }
    return remote.isEmpty() ? std::nullopt : std::optional<QString>(remote);
}

QString LinkPreviewCardViewModel::networkPictureSource() const
{
    const auto picture = networkPicture();
    return picture ? LinkPictureProvider::sourceFor(*picture) : QString();
}

LinkPreviewCardViewModel::Thumbnail LinkPreviewCardViewModel::thumbnail() const
{
    if (networkPicture()) {
        return NetworkPicture;
    }
    if (!_storedImageRef.isEmpty()) {
        // While the stored file is loading, or when it cannot be used, the card has no thumbnail;
        // it does not fall back to a generated one.
        return _storedImagePath.isEmpty() ? NoThumbnail : StoredPicture;
    }
    const LinkPreviewDescriptor &descriptor = _descriptor;
    // Video links get a generated thumbnail with or without a label, audio links only with one.
    // The last comparison is false for a missing label, since an empty optional equals no string.
    const bool generated = descriptor.kind() == LinkPreviewKind::video
                           || (descriptor.kind() == LinkPreviewKind::audio && descriptor.label())
                           || descriptor.label() == QStringLiteral("Kinopoisk");
    return generated ? Generated : NoThumbnail;
}

bool LinkPreviewCardViewModel::isOpenable() const
{
    return LinkPreviewSource::openableLink(_url).has_value();
}

void LinkPreviewCardViewModel::open()
{
    // Uses the same check as isOpenable() and passes on the link that check returns, not the raw
    // _url.
    const auto link = LinkPreviewSource::openableLink(_url);
    if (!link) {
        return;
    }
    if (_opener) {
        _opener->open(*link);
    } else {
        // Without an opener set from outside, a temporary one handles this single call.
        WebLinkOpener().open(*link);
    }
}
