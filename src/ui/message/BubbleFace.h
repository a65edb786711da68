#pragma once

#include "ui/message/BubbleLayout.h"
#include "ui/message/MessageBubbleData.h"
#include "ui/message/MessageMediaSource.h"
#include "ui/message/WebLinkOpener.h"

#include <QBasicTimer>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One message of a conversation, known to QML as MessageBubble. Its drawn part is this one
// scene-graph item: the card with its tight corner on the sender's side, the sender name, the forward
// and reply headers, the text, a file attachment's card or a voice note's player, the link card, the
// status row and the reaction chips, painted into one texture at the window's pixel ratio. The parts
// QML draws (avatars, media block, the link card's picture, pending indicator) are made from
// MessageBubbleParts.qml only for a row that has one, and placed at the slots this item reports; the
// link card's picture lies under the texture, which is left open where the picture shows. Taps are
// answered here for the row, the sender name, the forward header's author and source, the reply
// header, the file card, the voice player, the link card and the chips, as the bubble's gestures and
// its forward header allow.
// A bubble is made for every row that scrolls into view, so it carries no QML of its own beyond
// those parts: no bindings, no attached objects, no Loader.
// UI thread only; the texture is painted while the render thread syncs.
class BubblePicture;
class FileAttachmentPreviewViewModel;
class LinkPreviewCardViewModel;
class VoiceMessagePreviewViewModel;
Q_MOC_INCLUDE("ui/message/LinkPreviewCardViewModel.h")

class BubbleFace : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MessageBubble)

    // What the bubble shows.
    Q_PROPERTY(MessageBubbleData bubble READ bubble WRITE setBubble NOTIFY bubbleChanged)
    // The width of the view the bubble sits in.
    Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)
    // The MessageStyle whose colours it paints with; every change repaints. Unset, the shared
    // MessageDefaults style.
    Q_PROPERTY(QObject *style READ style WRITE setStyle NOTIFY styleChanged)
    // The MessageTexts whose words it shows (the file card's status); every change lays out again.
    // Unset, the shared MessageDefaults texts.
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    // Where a file card's stored entry (its name, type, size, whether it is here) comes from.
    Q_PROPERTY(MessageMediaSource *mediaSource READ mediaSource WRITE setMediaSource NOTIFY mediaSourceChanged)
    // Opens the link card's link when tapped; none uses the system's browser.
    Q_PROPERTY(WebLinkOpener *linkOpener READ linkOpener WRITE setLinkOpener NOTIFY linkOpenerChanged)
    // The natural size of the QML media block between the reply header and the text; empty when
    // there is none.
    Q_PROPERTY(QSizeF middleSize READ middleSize WRITE setMiddleSize NOTIFY middleSizeChanged)
    // The link card's view model, while the bubble shows a link card; its picture is QML's.
    Q_PROPERTY(LinkPreviewCardViewModel *linkCard READ linkCard NOTIFY linkCardChanged)
    // Whether the link card's picture (or its loading indicator) shows, told by the QML that draws it;
    // until it does, the card's thumbnail is painted in its place.
    Q_PROPERTY(bool linkPictureShown READ linkPictureShown WRITE setLinkPictureShown NOTIFY linkPictureShownChanged)
    // Whether the bubble shows a part QML draws: the avatar, the forward source's avatar, a picture or
    // video preview, the link card's picture, the pending mark or a loading voice note's busy
    // indicator. Rows without one create no QML parts at all.
    Q_PROPERTY(bool hasQmlParts READ hasQmlParts NOTIFY hasQmlPartsChanged)

    // Whether QML draws the sender's avatar: a picture, or the private note badge. A plain initial on
    // the name's colour the face paints itself.
    Q_PROPERTY(bool avatarInQml READ avatarInQml NOTIFY bubbleChanged)

    // Whether a picture's load has taken long enough to show the progress indicator (QML's) over its box.
    Q_PROPERTY(bool pictureBusy READ pictureBusy NOTIFY pictureBusyChanged)

    // The slots of the QML parts and the widths they are laid out with.
    // (Each announces only its own changes: the QML parts' sizes feed back into the layout.)
    Q_PROPERTY(QRectF avatarRect READ avatarRect NOTIFY avatarRectChanged)
    Q_PROPERTY(QRectF forwardAvatarRect READ forwardAvatarRect NOTIFY forwardAvatarRectChanged)
    Q_PROPERTY(QRectF middleRect READ middleRect NOTIFY middleRectChanged)
    Q_PROPERTY(QRectF linkRect READ linkRect NOTIFY linkRectChanged)
    // Where the link card's picture goes: its thumbnail, when the thumbnail is a picture; empty otherwise.
    Q_PROPERTY(QRectF linkPictureRect READ linkPictureRect NOTIFY linkPictureRectChanged)
    Q_PROPERTY(QRectF markRect READ markRect NOTIFY markRectChanged)
    // Where a voice note's busy indicator goes while the note loads; empty otherwise.
    Q_PROPERTY(QRectF voiceBusyRect READ voiceBusyRect NOTIFY voiceBusyRectChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentWidthChanged)
    Q_PROPERTY(qreal maxContentWidth READ maxContentWidth NOTIFY maxContentWidthChanged)
    // Whether the bubble has the keyboard and the keyboard brought it there (Tab, a list's arrows):
    // the focus ring shows around it then. With the keyboard, the Menu key is the long press and
    // Return or Enter the tap.
    Q_PROPERTY(bool visualFocus READ visualFocus NOTIFY visualFocusChanged)

public:
    explicit BubbleFace(QQuickItem *parent = nullptr);

    MessageBubbleData bubble() const { return _bubble; }
    void setBubble(const MessageBubbleData &bubble);
    qreal viewWidth() const { return _viewWidth; }
    void setViewWidth(qreal width);
    QObject *style() const { return _style; }
    void setStyle(QObject *style);
    QObject *texts() const { return _texts; }
    void setTexts(QObject *texts);
    MessageMediaSource *mediaSource() const { return _mediaSource; }
    void setMediaSource(MessageMediaSource *source);
    WebLinkOpener *linkOpener() const { return _linkOpener; }
    void setLinkOpener(WebLinkOpener *opener);
    // Whether the bubble reports the given MessageBubbleGesture.
    Q_INVOKABLE bool has(int gesture) const;
    QSizeF middleSize() const { return _slots.middle; }
    void setMiddleSize(QSizeF size);
    LinkPreviewCardViewModel *linkCard() const { return _linkCard; }
    bool linkPictureShown() const { return _linkPictureShown; }
    void setLinkPictureShown(bool shown);
    bool hasQmlParts() const;
    bool avatarInQml() const;
    bool pictureBusy() const;

    QRectF avatarRect() const { return _layout.avatar(); }
    QRectF forwardAvatarRect() const { return _layout.forwardAvatar(); }
    QRectF middleRect() const { return _layout.middle(); }
    QRectF linkRect() const { return _layout.link(); }
    QRectF linkPictureRect() const { return _layout.linkCard().picture; }
    QRectF markRect() const { return _layout.mark(); }
    QRectF voiceBusyRect() const;
    qreal contentWidth() const { return _layout.contentWidth(); }
    qreal maxContentWidth() const { return _layout.maxContentWidth(); }
    bool visualFocus() const { return _visualFocus; }
    const BubbleLayout &layout() const { return _layout; }

Q_SIGNALS:
    void bubbleChanged();
    void viewWidthChanged();
    void styleChanged();
    void textsChanged();
    void mediaSourceChanged();
    void linkOpenerChanged();
    void middleSizeChanged();
    void linkCardChanged();
    void linkPictureShownChanged();
    // Any part moved or changed size.
    void layoutChanged();
    void avatarRectChanged();
    void forwardAvatarRectChanged();
    void middleRectChanged();
    void linkRectChanged();
    void linkPictureRectChanged();
    void markRectChanged();
    void voiceBusyRectChanged();
    void hasQmlPartsChanged();
    void pictureBusyChanged();
    void contentWidthChanged();
    void maxContentWidthChanged();
    void visualFocusChanged();

    void tapped();
    void longPressed();
    void senderTapped();
    void forwardAuthorTapped();
    void forwardSourceTapped();
    void replyTapped();
    void mediaTapped();
    void reactionTapped(const QString &emoji);
    void addReactionTapped();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    Q_SLOT void repaint();
    Q_SLOT void relayout();
    void updateFileCard();
    void updateVoiceCard();
    void updatePicture();
    // Makes the parts the bubble's data, width and source call for and lays it out. A bubble made by
    // QML gets its properties one by one before it completes: it makes its parts once, when complete.
    void updateParts();
    void updateLinkCard();
    // Tells QML when the answer of hasQmlParts() changed since it was last told.
    void announceQmlParts();
    // Makes the QML parts when the row has one and drops them when it no longer has any.
    void syncQmlParts();
    // Gives screen readers the message's text while one is listening.
    Q_SLOT void describeForAccessibility();
    // The shared MessageDefaults' style or texts, when QML made this bubble.
    enum class MessageDefault { Style, Texts };
    QObject *messageDefault(MessageDefault which) const;
    void updateAcceptedButtons();
    bool answers(BubbleLayout::Hit hit) const;
    // What the texture covers.
    QRectF paintedArea() const;

    MessageBubbleData _bubble;
    qreal _viewWidth = 400;
    QPointer<QObject> _style;
    QPointer<QObject> _texts;
    QPointer<MessageMediaSource> _mediaSource;
    QPointer<WebLinkOpener> _linkOpener;
    // The QML parts, while the row has any.
    QQuickItem *_parts = nullptr;
    bool _makingParts = false;
    // The file card's entry, read while the bubble shows a file.
    FileAttachmentPreviewViewModel *_file = nullptr;
    // The voice note's player, while the bubble shows one.
    VoiceMessagePreviewViewModel *_voice = nullptr;
    // The picture preview, while the bubble shows an image.
    BubblePicture *_picture = nullptr;
    // The link card's contents, while the bubble shows one.
    LinkPreviewCardViewModel *_linkCard = nullptr;
    bool _linkPictureShown = false;
    BubbleLayout::Slots _slots;
    bool _updatingParts = false;
    BubbleLayout _layout;
    bool _textureStale = true;
    bool _hadQmlParts = false;

    // The press being followed: where it went down and what it lies on.
    std::optional<BubbleLayout::Hit> _press;
    QPointF _pressAt;
    QBasicTimer _longPress;
    bool _visualFocus = false;
};
