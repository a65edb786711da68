#pragma once

#include "ui/message/BubbleLayout.h"
#include "ui/message/MessageBubbleData.h"

#include <QBasicTimer>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The drawn part of a message bubble as one scene-graph item: the card with its tight corner on the
// sender's side, the sender name, the forward and reply headers, the text, the status row and the
// reaction chips, painted into one texture at the window's pixel ratio. The QML parts (avatars, media
// block, link card, pending indicator) are placed by the bubble at the slots this item reports. Taps
// are answered here for the row, the sender name, the forward header's author and source, the reply
// header and the chips, as the bubble's gestures and its forward header allow.
// UI thread only; the texture is painted while the render thread syncs.
class BubbleFace : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

    // What the bubble shows.
    Q_PROPERTY(MessageBubbleData bubble READ bubble WRITE setBubble NOTIFY bubbleChanged)
    // The width of the view the bubble sits in.
    Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)
    // The MessageStyle whose colours it paints with; every change repaints.
    Q_PROPERTY(QObject *style READ style WRITE setStyle NOTIFY styleChanged)
    // The natural size of the QML media block between the reply header and the text; empty when
    // there is none.
    Q_PROPERTY(QSizeF middleSize READ middleSize WRITE setMiddleSize NOTIFY middleSizeChanged)
    // The link card's height; 0 while it shows nothing.
    Q_PROPERTY(qreal linkHeight READ linkHeight WRITE setLinkHeight NOTIFY linkHeightChanged)
    // Whether the bubble shows a part QML draws: the avatar, the forward source's avatar, a media
    // preview, the link card or the pending mark. Rows without one create no QML parts at all.
    Q_PROPERTY(bool hasQmlParts READ hasQmlParts NOTIFY bubbleChanged)

    // The slots of the QML parts and the widths they are laid out with.
    // (Each announces only its own changes: the QML parts' sizes feed back into the layout.)
    Q_PROPERTY(QRectF avatarRect READ avatarRect NOTIFY avatarRectChanged)
    Q_PROPERTY(QRectF forwardAvatarRect READ forwardAvatarRect NOTIFY forwardAvatarRectChanged)
    Q_PROPERTY(QRectF middleRect READ middleRect NOTIFY middleRectChanged)
    Q_PROPERTY(QRectF linkRect READ linkRect NOTIFY linkRectChanged)
    Q_PROPERTY(QRectF markRect READ markRect NOTIFY markRectChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentWidthChanged)
    Q_PROPERTY(qreal maxContentWidth READ maxContentWidth NOTIFY maxContentWidthChanged)

public:
    explicit BubbleFace(QQuickItem *parent = nullptr);

    MessageBubbleData bubble() const { return _bubble; }
    void setBubble(const MessageBubbleData &bubble);
    qreal viewWidth() const { return _viewWidth; }
    void setViewWidth(qreal width);
    QObject *style() const { return _style; }
    void setStyle(QObject *style);
    QSizeF middleSize() const { return _slots.middle; }
    void setMiddleSize(QSizeF size);
    qreal linkHeight() const { return _slots.linkHeight; }
    void setLinkHeight(qreal height);
    bool hasQmlParts() const;

    QRectF avatarRect() const { return _layout.avatar(); }
    QRectF forwardAvatarRect() const { return _layout.forwardAvatar(); }
    QRectF middleRect() const { return _layout.middle(); }
    QRectF linkRect() const { return _layout.link(); }
    QRectF markRect() const { return _layout.mark(); }
    qreal contentWidth() const { return _layout.contentWidth(); }
    qreal maxContentWidth() const { return _layout.maxContentWidth(); }
    const BubbleLayout &layout() const { return _layout; }

Q_SIGNALS:
    void bubbleChanged();
    void viewWidthChanged();
    void styleChanged();
    void middleSizeChanged();
    void linkHeightChanged();
    // Any part moved or changed size.
    void layoutChanged();
    void avatarRectChanged();
    void forwardAvatarRectChanged();
    void middleRectChanged();
    void linkRectChanged();
    void markRectChanged();
    void contentWidthChanged();
    void maxContentWidthChanged();

    void tapped();
    void longPressed();
    void senderTapped();
    void forwardAuthorTapped();
    void forwardSourceTapped();
    void replyTapped();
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
    void timerEvent(QTimerEvent *event) override;

private:
    Q_SLOT void repaint();
    void relayout();
    void updateAcceptedButtons();
    bool answers(BubbleLayout::Hit hit) const;

    MessageBubbleData _bubble;
    qreal _viewWidth = 400;
    QPointer<QObject> _style;
    BubbleLayout::Slots _slots;
    BubbleLayout _layout;
    bool _textureStale = true;

    // The press being followed: where it went down and what it lies on.
    std::optional<BubbleLayout::Hit> _press;
    QPointF _pressAt;
    QBasicTimer _longPress;
};
