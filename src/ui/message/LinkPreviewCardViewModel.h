#pragma once

#include "media/LinkPreviewDescriptor.h"
#include "media/RemoteLinkPreview.h"
#include "ui/message/MessageMediaSource.h"
#include "ui/message/WebLinkOpener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class RemoteLinkPreviewResolver;

// The link preview card under a message: what the descriptor table says about the link, the
// metadata stored with the message, what a remote lookup finds when the conversation allows one,
// the picture (from the network through the guarded provider, stored, or drawn), and the link a
// tap opens (web links only; anything else leaves the card inert).
class LinkPreviewCardViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    // Stored metadata that belongs to `url` (empty when none).
    Q_PROPERTY(QString storedTitle READ storedTitle WRITE setStoredTitle NOTIFY changed)
    Q_PROPERTY(QString storedDescription READ storedDescription WRITE setStoredDescription NOTIFY changed)
    Q_PROPERTY(QString storedSiteName READ storedSiteName WRITE setStoredSiteName NOTIFY changed)
    // The stored preview image's media ref; loaded through `source`.
    Q_PROPERTY(QString storedImageRef READ storedImageRef WRITE setStoredImageRef NOTIFY changed)
    Q_PROPERTY(MessageMediaSource *source READ source WRITE setSource NOTIFY changed)
    // Whether the link may be looked up over the network: any link, or links of known services.
    Q_PROPERTY(bool allowRemoteLinkPreview READ allowRemoteLinkPreview WRITE setAllowRemoteLinkPreview NOTIFY changed)
    Q_PROPERTY(bool allowServiceLinkPreview READ allowServiceLinkPreview WRITE setAllowServiceLinkPreview NOTIFY changed)
    // Where taps go; none uses the system's browser.
    Q_PROPERTY(WebLinkOpener *opener READ opener WRITE setOpener NOTIFY changed)

    // The service's name, else the site.
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    // Material Icons glyphs of the descriptor; the overlay one is empty when none.
    Q_PROPERTY(QString iconGlyph READ iconGlyph NOTIFY changed)
    Q_PROPERTY(QString overlayGlyph READ overlayGlyph NOTIFY changed)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY changed)
    // A direct link to an audio file without picture: the compact layout.
    Q_PROPERTY(bool isCompact READ isCompact NOTIFY changed)
    // The thumbnail: a picture from the network, the stored picture once loaded, the gradient, or none.
    Q_PROPERTY(Thumbnail thumbnail READ thumbnail NOTIFY changed)
    // The image source of a network picture (through the guarded link picture provider).
    Q_PROPERTY(QString networkPictureSource READ networkPictureSource NOTIFY changed)
    Q_PROPERTY(QUrl storedImageUrl READ storedImageUrl NOTIFY changed)
    // A tap opens the link.
    Q_PROPERTY(bool isOpenable READ isOpenable NOTIFY changed)

public:
    enum Thumbnail { NoThumbnail, NetworkPicture, StoredPicture, Generated };
    Q_ENUM(Thumbnail)

    using QObject::QObject;

    QString url() const { return _url; }
    void setUrl(const QString &url);
    QString storedTitle() const { return _storedTitle; }
    void setStoredTitle(const QString &value);
    QString storedDescription() const { return _storedDescription; }
    void setStoredDescription(const QString &value);
    QString storedSiteName() const { return _storedSiteName; }
    void setStoredSiteName(const QString &value);
    QString storedImageRef() const { return _storedImageRef; }
    void setStoredImageRef(const QString &value);
    MessageMediaSource *source() const { return _source; }
    void setSource(MessageMediaSource *source);
    bool allowRemoteLinkPreview() const { return _allowRemote; }
    void setAllowRemoteLinkPreview(bool allow);
    bool allowServiceLinkPreview() const { return _allowService; }
    void setAllowServiceLinkPreview(bool allow);
    // For tests: the resolver lookups go to (the program's one by default).
    void setResolver(RemoteLinkPreviewResolver *resolver) { _resolver = resolver; }
    WebLinkOpener *opener() const { return _opener; }
    void setOpener(WebLinkOpener *opener);

    QString label() const;
    QString title() const;
    QString description() const;
    QString iconGlyph() const;
    QString overlayGlyph() const;
    double aspectRatio() const;
    bool isCompact() const;
    Thumbnail thumbnail() const;
    QString networkPictureSource() const;
    // The lookup's result once it came; none before, without a lookup, or when it found nothing.
    const std::optional<RemoteLinkPreview> &remote() const { return _remote; }
    int lookupsStarted() const { return _lookupsStarted; }
    QUrl storedImageUrl() const { return _storedImagePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(_storedImagePath); }
    bool isOpenable() const;

    Q_INVOKABLE void open();

Q_SIGNALS:
    void changed();

private:
    QString site() const;
    std::optional<QString> networkPicture() const;
    void loadStoredImage();
    QCoro::Task<> _loadStoredImage(quint64 generation);
    void lookUp();
    QCoro::Task<> _lookUp(QString url, quint64 generation);

    QString _url;
    // What the descriptor table and the address say about `_url`.
    LinkPreviewDescriptor _descriptor;
    QString _host;
    QString _storedTitle;
    QString _storedDescription;
    QString _storedSiteName;
    QString _storedImageRef;
    QString _storedImagePath;
    QPointer<MessageMediaSource> _source;
    QPointer<WebLinkOpener> _opener;
    bool _allowRemote = false;
    bool _allowService = false;
    RemoteLinkPreviewResolver *_resolver = nullptr;
    std::optional<RemoteLinkPreview> _remote;
    quint64 _generation = 0;
    quint64 _lookupGeneration = 0;
    int _lookupsStarted = 0;
};
