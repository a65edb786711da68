/*
 * Paints a chat message into one texture and answers its mouse and keyboard input. Setters store a
 * value and refresh the view-models of the parts the message has. Their change signals lead to
 * relayout, which collects the parts' state, computes a new layout and announces the rectangles
 * that moved. A repaint marks the texture stale, and it is drawn again when the scene graph next
 * asks for the node. What cannot be painted here is left to QML children, made from one component
 * per engine and deleted once unwanted. No layout happens before componentComplete.
 */
#include "ui/message/BubbleFace.h"

#include "ui/message/BubblePicture.h"
#include "ui/message/FileAttachmentPreviewViewModel.h"
#include "ui/message/LinkPreviewCardViewModel.h"
#include "ui/message/VoiceMessagePreviewViewModel.h"
#include "ui/widgets/AvatarLook.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QScopedValueRollback>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal cardRadius = 16;
constexpr qreal tightRadius = 4;
// Width of the ring that stays visible when the fill is inset over the highlight shape.
constexpr qreal highlightBorder = 1.5;

// The MessageStyle colours the face paints with; the light theme's when no style is given.
struct Colours
{
    QColor outgoingBubble{0xE0, 0xF7, 0xFA};
    QColor incomingBubble{Qt::white};
    QColor primary{0x00, 0xAC, 0xC1};
    QColor text{0x22, 0x22, 0x22};
    QColor muted{0x8A, 0x8A, 0x8A};
    QColor error{0xD3, 0x2F, 0x2F};
    QColor readTick{0x4F, 0xAE, 0x4E};
    // Alpha 13 of 255 is about 5 %, so it tints whichever card colour lies beneath.
    QColor shade{0, 0, 0, 13};
    QColor neutral{0xEE, 0xEE, 0xEE};
    QColor replyAccent{0x00, 0xAC, 0xC1};
    QColor primaryContainer{0xB2, 0xEB, 0xF2};
    QColor secondaryContainer{0xCF, 0xD8, 0xDC};
    QColor surface{Qt::white};
    QColor border{QColor::fromRgbF(0, 0, 0, 0.10)};

    // Runs at each painting, so a changed style needs no cached colours refreshed, only a repaint.
    static Colours of(const QObject *style)
    {
        Colours colours;
        if (!style) {
            return colours;
        }
        const auto read = [style](const char *name, QColor &into) {
            const QVariant value = style->property(name);
            // An object without this property returns an invalid value, and the light default
            // stays.
            if (value.isValid()) {
                into = value.value<QColor>();
            }
        };
        read("outgoingBubble", colours.outgoingBubble);
        read("incomingBubble", colours.incomingBubble);
        read("primary", colours.primary);
        read("text", colours.text);
        read("muted", colours.muted);
        read("error", colours.error);
        read("readTick", colours.readTick);
        read("shade", colours.shade);
        read("neutral", colours.neutral);
        read("replyAccent", colours.replyAccent);
        read("primaryContainer", colours.primaryContainer);
        read("secondaryContainer", colours.secondaryContainer);
        read("surface", colours.surface);
        read("border", colours.border);
        return colours;
    }
};

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// A rounded box whose bottom-left or bottom-right corner takes the tight radius.
QPainterPath cardShape(const QRectF &box, qreal radius, qreal tight, bool tightBottomLeft, bool tightBottomRight)
{
    // No corner may take more than half of the shorter side, or neighbouring arcs would overlap: a
    // 20 by 40 box cuts a radius of 16 down to 10.
    const qreal limit = std::min(box.width(), box.height()) / 2;
    const qreal large = std::clamp(radius, 0.0, limit);
    const qreal bottomLeft = std::clamp(tightBottomLeft ? tight : radius, 0.0, limit);
    const qreal bottomRight = std::clamp(tightBottomRight ? tight : radius, 0.0, limit);
    QPainterPath path;
    path.moveTo(box.left() + large, box.top());
    path.lineTo(box.right() - large, box.top());
    // Angles count from three o'clock, counter-clockwise. Each arc starts where the line before it
    // ended and sweeps 90 degrees clockwise, which keeps the outline in one piece.
    path.arcTo(QRectF(box.right() - 2 * large, box.top(), 2 * large, 2 * large), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.arcTo(QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight),
               0, -90);
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(box.left(), box.top() + large);
    path.arcTo(QRectF(box.left(), box.top(), 2 * large, 2 * large), 180, -90);
    path.closeSubpath();
    return path;
}

// Draws the background behind the content. A bubble of media alone has none, unless it is
// highlighted; then a plain shape in the primary colour lies behind the media.
void paintCard(QPainter &painter, const BubbleLayout &layout, const MessageBubbleData &bubble, const Colours &colours)
{
    const bool outgoing = bubble.isOutgoingValue();
    const bool mediaOnly = bubble.isMediaOnly();
    const bool highlighted = bubble.isHighlightedValue();
    if (mediaOnly && !highlighted) {
        return;
    }
    const QRectF card = layout.card();
    const auto shape = [&](qreal inset) {
        // The radii shrink with the inset, so the inner edge runs parallel to the outer one: 1.5
        // turns 16 into 14.5 and 4 into 2.5. The tight corner is at the bottom right for outgoing
        // bubbles and at the bottom left for incoming ones.
        return cardShape(card.adjusted(inset, inset, -inset, -inset), cardRadius - inset, tightRadius - inset,
                         !outgoing, outgoing);
    };
    const QColor fill = outgoing ? colours.outgoingBubble : colours.incomingBubble;
    if (highlighted) {
        // Order matters: the full shape, then the inset fill that leaves a ring of it, then a 10 %
        // wash over both.
        painter.fillPath(shape(0), colours.primary);
        if (!mediaOnly) {
            painter.fillPath(shape(highlightBorder), fill);
            painter.fillPath(shape(0), withAlpha(colours.primary, 0.10));
        }
        return;
    }
    painter.fillPath(shape(0), fill);
}

void paintStatus(QPainter &painter, const BubbleLayout &layout, const MessageBubbleData &bubble, const Colours &colours)
{
    // A bubble without text shows its status only on the pill over a picture.
    const bool overPicture = !layout.picture().pill.isNull();
    if (bubble.isMediaOnly() && !overPicture) {
        return;
    }
    painter.setFont(BubbleLayout::statusFont());
    // Over a picture the text stands on the dark pill that paintPicture has drawn before, hence
    // white.
    painter.setPen(overPicture ? QColor(Qt::white) : colours.muted);
    painter.drawText(layout.statusText(), Qt::AlignLeft | Qt::AlignVCenter, bubble.statusText());
    const int mark = bubble.deliveryMark();
    const QString glyph = BubbleLayout::markGlyph(mark);
    if (glyph.isEmpty()) {
        return;
    }
    painter.setFont(BubbleLayout::markFont());
    // On the pill the mark is white in every state, so there its colour does not tell a failed
    // message from a read one.
    painter.setPen(overPicture                       ? QColor(Qt::white)
                   : mark == DeliveryMark::Failed   ? colours.error
                   : mark == DeliveryMark::Read     ? colours.readTick
                                                    : colours.muted);
    painter.drawText(layout.mark(), Qt::AlignLeft | Qt::AlignVCenter, glyph);
}

// Right-to-left lines start at the right, as Text aligns them.
Qt::Alignment lineAlignment(const QString &line)
{
    return (line.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

// Who first wrote a forwarded message and where it came from.
void paintForward(QPainter &painter, const BubbleLayout &layout, const MessageBubbleData &bubble, const Colours &colours)
{
    if (layout.forward().isEmpty()) {
        return;
    }
    painter.setFont(BubbleLayout::forwardNameFont());
    painter.setPen(bubble.forwardAuthorColor());
    painter.drawText(layout.forwardAuthor(), lineAlignment(layout.forwardAuthorText()), layout.forwardAuthorText());
    painter.setPen(colours.replyAccent);
    painter.drawText(layout.forwardSource(), lineAlignment(layout.forwardSourceText()), layout.forwardSourceText());
    // Null when there is no prefix. The layout carries its own font, so only the pen is set here.
    if (const QTextLayout *prefix = layout.forwardPrefixLayout()) {
        painter.setPen(colours.muted);
        prefix->draw(&painter, layout.forwardPrefix().topLeft());
    }
}

// The quoted message: a shaded box with an accent bar, the author and the excerpt lines.
void paintReply(QPainter &painter, const BubbleLayout &layout, const MessageBubbleData &bubble, const Colours &colours)
{
    const QRectF box = layout.reply();
    if (box.isEmpty()) {
        return;
    }
    // Needs replyPreview to be set whenever the layout reports a reply box that is not empty.
    const QColor accent = bubble.fields().replyPreview->isOwn() ? colours.primary : colours.replyAccent;
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, colours.shade);
    QPainterPath bar;
    // The bar is 3 wide and keeps 4 free above and below: a box 40 high gets a bar of 32.
    bar.addRoundedRect(QRectF(box.left() + 4, box.top() + 4, 3, box.height() - 8), 1.5, 1.5);
    painter.fillPath(bar, accent);
    painter.setFont(BubbleLayout::replyAuthorFont());
    painter.setPen(accent);
    painter.drawText(layout.replyAuthor(), lineAlignment(layout.replyAuthorText()), layout.replyAuthorText());
    painter.setFont(BubbleLayout::replyExcerptFont());
    painter.setPen(colours.text);
    for (const auto &[lineBox, line] : layout.replyExcerpt()) {
        painter.drawText(lineBox, lineAlignment(line), line);
    }
}

// A chip: its emoji in the colour emoji font, then the rest of its label (the count, or "+").
void paintChip(QPainter &painter, const QRectF &box, const QString &emoji, const QString &rest, bool isSelected,
               const Colours &colours)
{
    const qreal radius = box.height() / 2;
    if (isSelected) {
        QPainterPath outer;
        outer.addRoundedRect(box, radius, radius);
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        // The ring is cut out as a difference of two shapes. A full shape under the 22 % inner
        // fill would show through it.
        painter.fillPath(outer - inner, colours.primary);
        painter.fillPath(inner, withAlpha(colours.primary, 0.22));
    } else {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, colours.shade);
    }
    const QFont emojiFont = BubbleLayout::chipEmojiFont();
    const QFont restFont = BubbleLayout::chipFont();
    const qreal emojiWidth = QFontMetricsF(emojiFont).horizontalAdvance(emoji);
    const qreal restWidth = QFontMetricsF(restFont).horizontalAdvance(rest);
    // Emoji and rest are centred as one run. With widths 16 and 8 in a chip centred at 50, the
    // emoji starts at 38 and the rest at 54. An empty emoji has width 0, which centres the rest
    // alone.
    const qreal left = box.center().x() - (emojiWidth + restWidth) / 2;
    painter.setPen(colours.text);
    painter.setFont(emojiFont);
    painter.drawText(QRectF(left, box.top(), emojiWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, emoji);
    painter.setFont(restFont);
    painter.drawText(QRectF(left + emojiWidth, box.top(), restWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, rest);
}

// A file attachment: the icon in a shaded box, the name, the details and what a tap does.
void paintFileCard(QPainter &painter, const BubbleLayout::FileCard &card, const Colours &colours)
{
    if (card.card.isNull()) {
        return;
    }
    QPainterPath box;
    box.addRoundedRect(card.icon, 10, 10);
    painter.fillPath(box, colours.shade);
    painter.setFont(BubbleLayout::fileIconFont());
    painter.setPen(colours.primary);
    painter.drawText(card.icon, Qt::AlignCenter, QStringLiteral("\ue24d")); // insert drive file
    painter.setFont(BubbleLayout::fileNameFont());
    painter.setPen(colours.text);
    for (const auto &[lineBox, line] : card.name) {
        painter.drawText(lineBox, lineAlignment(line), line);
    }
    painter.setFont(BubbleLayout::fileDetailFont());
    painter.setPen(colours.muted);
    for (const auto &[lineBox, line] : {card.details, card.status}) {
        painter.drawText(lineBox, lineAlignment(line), line);
    }
}

// A voice note's player: the round button with its glyph, the title, the progress track and the label.
void paintVoiceCard(QPainter &painter, const BubbleLayout::VoiceCard &card, const Colours &colours)
{
    if (card.card.isNull()) {
        return;
    }
    QPainterPath button;
    button.addEllipse(card.button);
    painter.fillPath(button, colours.primary);
    // Without a glyph the button stays a plain disc; voiceBusyRect then reports its place to QML.
    if (!card.glyph.isEmpty()) {
        painter.setFont(BubbleLayout::fileIconFont());
        painter.setPen(Qt::white);
        painter.drawText(card.button, Qt::AlignCenter, card.glyph);
    }
    painter.setFont(BubbleLayout::voiceTitleFont());
    painter.setPen(colours.text);
    painter.drawText(card.title.first, lineAlignment(card.title.second), card.title.second);
    const qreal radius = card.track.height() / 2;
    QPainterPath track;
    track.addRoundedRect(card.track, radius, radius);
    painter.fillPath(track, colours.shade);
    // The fraction scales the track's width: 120 at 0.25 fills 30. At 0 the step is skipped.
    if (card.played > 0) {
        QPainterPath played;
        played.addRoundedRect(QRectF(card.track.topLeft(), QSizeF(card.track.width() * card.played, card.track.height())),
                              radius, radius);
        painter.fillPath(played, colours.primary);
    }
    painter.setFont(BubbleLayout::voiceLabelFont());
    painter.setPen(colours.muted);
    painter.drawText(card.label.first, lineAlignment(card.label.second), card.label.second);
}

// A link's preview card: the frame, then either the thumbnail (its fill, the drawn gradient, an opening
// for the QML picture while it shows, the shading, the label pill and the overlay glyph) or the badge,
// then the label, title and description lines.
void paintLinkCard(QPainter &painter, const BubbleLayout::LinkCard &card, const Colours &colours, bool pictureShown)
{
    if (card.card.isNull()) {
        return;
    }
    constexpr qreal frameRadius = 12;
    constexpr qreal thumbnailRadius = 8;
    QPainterPath frame;
    frame.addRoundedRect(card.card, frameRadius, frameRadius);
    QPainterPath inside;
    inside.addRoundedRect(card.card.adjusted(1, 1, -1, -1), frameRadius - 1, frameRadius - 1);
    // Frame and inside are painted side by side, not on top of each other, because both default
    // colours are translucent and would mix at the edge.
    painter.fillPath(frame - inside, colours.border);
    painter.fillPath(inside, colours.shade);
    if (!card.thumbnail.isNull()) {
        // On whole pixels, where the clipped picture (and QML's thumbnail before it) ends.
        const QRectF box(QPointF(std::round(card.thumbnail.left()), std::round(card.thumbnail.top())),
                         QPointF(std::round(card.thumbnail.right()), std::round(card.thumbnail.bottom())));
        // Keeps the clip and the composition mode set below from reaching the rest of the card.
        painter.save();
        painter.setClipRect(box);
        // A tight radius of 0 on both sides leaves the bottom corners square, while the top ones
        // are rounded by 8.
        painter.fillPath(cardShape(box, thumbnailRadius, 0, true, true), colours.primaryContainer);
        if (card.gradient) {
            QLinearGradient across(box.topLeft(), box.topRight());
            across.setColorAt(0, colours.primaryContainer);
            across.setColorAt(1, colours.secondaryContainer);
            painter.fillRect(box, across);
        }
        if (pictureShown && !card.picture.isNull()) {
            // Clear mode wipes the pixels to full transparency whatever the brush. The normal mode
            // must be back before the shading, which would otherwise erase as well; the shading,
            // pill and glyph then lie over the opening.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(box, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        QLinearGradient shading(box.topLeft(), box.bottomLeft());
        // The upper half stays untouched; from the middle the black grows to 30 % at the bottom
        // edge, so it is 15 % at three quarters of the height.
        shading.setColorAt(0.5, Qt::transparent);
        shading.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.3));
        painter.fillRect(box, shading);
        if (const auto &[pill, label] = card.pill; !label.isEmpty()) {
            QPainterPath shape;
            shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.55));
            painter.setFont(BubbleLayout::linkPillFont());
            painter.setPen(Qt::white);
            painter.drawText(pill, Qt::AlignCenter, label);
        }
        if (const auto &[circle, glyph] = card.overlay; !glyph.isEmpty()) {
            QPainterPath shape;
            shape.addEllipse(circle);
            painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.5));
            painter.setFont(BubbleLayout::linkOverlayFont());
            painter.setPen(Qt::white);
            painter.drawText(circle, Qt::AlignCenter, glyph);
        }
        // Ends the clip, without which the lines outside the thumbnail would be cut away.
        painter.restore();
    }
    if (!card.badge.isNull()) {
        QPainterPath badge;
        badge.addRoundedRect(card.badge, card.badgeRadius, card.badgeRadius);
        painter.fillPath(badge, colours.surface);
        painter.setFont(BubbleLayout::linkBadgeFont());
        painter.setPen(colours.primary);
        painter.drawText(card.badge, Qt::AlignCenter, card.badgeGlyph);
    }
    const auto paintLines = [&painter](const QFont &font, const QColor &colour, const QList<std::pair<QRectF, QString>> &lines) {
        painter.setFont(font);
        painter.setPen(colour);
        for (const auto &[lineBox, line] : lines) {
            painter.drawText(lineBox, lineAlignment(line), line);
        }
    };
    // The single label line is wrapped in a list to go the same way as the wrapped title and
    // description.
    paintLines(BubbleLayout::linkLabelFont(), colours.primary, {card.label});
    paintLines(BubbleLayout::linkTitleFont(), colours.text, card.title);
    paintLines(BubbleLayout::linkDescriptionFont(), colours.muted, card.description);
}

// What the link card shows, from its view model. Where its picture does not show, a network picture
// leaves the drawn gradient, a stored one the plain fill.
BubbleLayout::LinkContent linkContent(const LinkPreviewCardViewModel &card)
{
    using Backdrop = BubbleLayout::LinkBackdrop;
    // Read once, since both the backdrop and the picture flag follow from it and have to agree.
    const LinkPreviewCardViewModel::Thumbnail thumbnail = card.thumbnail();
    const bool picture = thumbnail == LinkPreviewCardViewModel::NetworkPicture
                         || thumbnail == LinkPreviewCardViewModel::StoredPicture;
    const Backdrop backdrop = thumbnail == LinkPreviewCardViewModel::NoThumbnail      ? Backdrop::None
                              : thumbnail == LinkPreviewCardViewModel::StoredPicture ? Backdrop::Plain
                                                                                      : Backdrop::Gradient;
    const bool compact = card.isCompact();
    // A compact card without a description shows its address in that place; a full card leaves the
    // text empty.
    const QString description = card.description();
    return {.label = card.label(),
            .title = card.title(),
            .description = description.isEmpty() && compact ? card.url() : description,
            .iconGlyph = card.iconGlyph(),
            .overlayGlyph = card.overlayGlyph(),
            .aspectRatio = card.aspectRatio(),
            .isCompact = compact,
            .backdrop = backdrop,
            .hasPicture = picture};
}

// An image message's picture in its rounded box on the neutral colour, or the words standing in for
// it, and the dark pill the status stands on over the picture.
void paintPicture(QPainter &painter, const BubbleLayout::PictureBox &preview, const QImage &picture, const Colours &colours)
{
    if (preview.box.isNull()) {
        return;
    }
    QPainterPath box;
    box.addRoundedRect(preview.box, 12, 12);
    // The neutral box is drawn first and remains visible until a picture has arrived.
    painter.fillPath(box, colours.neutral);
    if (!picture.isNull()) {
        painter.save();
        // drawImage stretches the picture over the whole rectangle, so the clip is what rounds its
        // corners.
        painter.setClipPath(box);
        painter.drawImage(preview.box, picture);
        painter.restore();
    }
    painter.setFont(BubbleLayout::pictureMessageFont());
    painter.setPen(colours.muted);
    for (const auto &[lineBox, line] : preview.message) {
        painter.drawText(lineBox, Qt::AlignHCenter | Qt::AlignTop, line);
    }
    if (!preview.pill.isNull()) {
        QPainterPath pill;
        const qreal radius = preview.pill.height() / 2;
        pill.addRoundedRect(preview.pill, radius, radius);
        // About 45 % black (115 of 255). paintStatus runs later and writes on it.
        painter.fillPath(pill, QColor(0, 0, 0, 115));
    }
}

// One signal for a change of any property an object announces. Every bubble follows the same style
// and texts; each connects to their one relay instead of to every property.
class ChangeRelay : public QObject
{
    Q_OBJECT

public:
    // The relay of `source`, made with the first bubble that follows it; it lives as long as the source.
    static ChangeRelay *of(QObject *source)
    {
        // An empty name matches any child of this type. The relay is a direct child of the source,
        // so deeper levels need no search.
        if (auto *relay = source->findChild<ChangeRelay *>(QString(), Qt::FindDirectChildrenOnly)) {
            return relay;
        }
        // The constructor makes the source its parent, which therefore deletes it.
        return new ChangeRelay(source);
    }
    Q_SIGNAL void changed();

private:
    explicit ChangeRelay(QObject *source) : QObject(source)
    {
        const QMetaObject *meta = source->metaObject();
        const int relayIndex = metaObject()->indexOfSignal("changed()");
        // Starts after the inherited properties: those declared by a base class of the source are
        // not followed.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal()) {
                // Connected by index because the source's type is not known here. As changed()
                // takes no arguments, it fits a notify signal with any.
                QMetaObject::connect(source, property.notifySignalIndex(), this, relayIndex);
            }
        }
    }
};

// The sender's avatar without a picture: the initial on the name's colour, as AppAvatar draws it.
void paintInitialAvatar(QPainter &painter, const QRectF &box, const QString &name)
{
    QPainterPath circle;
    circle.addEllipse(box);
    painter.fillPath(circle, AvatarLook::background(name, AppAvatarKind::Person));
    QFont font;
    // The font size is 78 % of the circle's radius in whole pixels: a 36 high box gives 14. At
    // least 1, since a pixel size of 0 is not valid.
    font.setPixelSize(std::max(1, int(0.78 * box.height() / 2)));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, AvatarLook::initial(name));
}

// Draws the parts from back to front: the card lies below everything it holds, and the picture
// with its pill comes before the status. A part the message lacks has an empty rectangle or text
// and is skipped.
void paint(QPainter &painter, const BubbleLayout &layout, const MessageBubbleData &bubble, const Colours &colours,
           bool drawsAvatar, const QImage &picture, bool linkPictureShown)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (drawsAvatar) {
        paintInitialAvatar(painter, layout.avatar(), bubble.avatarName());
    }
    paintCard(painter, layout, bubble, colours);
    if (!layout.senderText().isEmpty()) {
        painter.setFont(BubbleLayout::senderFont());
        painter.setPen(bubble.senderNameColor());
        painter.drawText(layout.sender(), Qt::AlignLeft | Qt::AlignVCenter, layout.senderText());
    }
    paintForward(painter, layout, bubble, colours);
    paintReply(painter, layout, bubble, colours);
    paintFileCard(painter, layout.fileCard(), colours);
    paintVoiceCard(painter, layout.voiceCard(), colours);
    paintPicture(painter, layout.picture(), picture, colours);
    if (const QTextLayout *text = layout.textLayout()) {
        painter.setPen(colours.text);
        // The layout already holds the broken lines, so it is only placed at its corner; the pen
        // gives the colour.
        text->draw(&painter, layout.text().topLeft());
    }
    paintLinkCard(painter, layout.linkCard(), colours, linkPictureShown);
    paintStatus(painter, layout, bubble, colours);
    for (const BubbleLayout::Chip &chip : layout.chips()) {
        paintChip(painter, chip.box, chip.emoji, chip.count(), chip.isSelected, colours);
    }
    if (!layout.addChip().isEmpty()) {
        // The add chip is a chip that is not selected and has no emoji, which leaves "+" as its
        // whole label.
        paintChip(painter, layout.addChip(), {}, QStringLiteral("+"), false, colours);
    }
}

// What every bubble of one engine shares: the parts' component, compiled once, and the
// MessageDefaults singleton.
struct EngineShared
{
    // Guarded pointers: the engine owns the objects, and these turn null when it deletes them.
    QPointer<QQmlComponent> parts;
    QPointer<QObject> defaults;
    // The defaults' style and texts, read once.
    QPointer<QObject> style;
    QPointer<QObject> texts;

    static EngineShared &of(QQmlEngine *engine)
    {
        // An engine's objects are its children, so an entry of a dead engine reads as empty; such
        // entries go when another engine comes.
        static QHash<QQmlEngine *, EngineShared> all;
        if (!all.contains(engine)) {
            all.removeIf([](const auto &entry) { return !entry.value().parts && !entry.value().defaults; });
        }
        // Makes an empty entry on first use. The reference holds only until entries are added or
        // removed.
        return all[engine];
    }
};

QQmlComponent *partsComponent(QQmlEngine *engine)
{
    if (QQmlComponent *made = EngineShared::of(engine).parts) {
        return made;
    }
    // The engine is passed as the parent too, so the component is deleted with it.
    auto *component = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/Talvo/Message/MessageBubbleParts.qml")), engine);
    if (component->isError()) {
        qWarning().noquote() << component->errorString();
    }
    // A component that failed to load is kept as well, so the warning appears once per engine;
    // syncQmlParts checks isReady before using it.
    EngineShared::of(engine).parts = component;
    return component;
}

const EngineShared &messageDefaults(QQmlEngine *engine)
{
    EngineShared &shared = EngineShared::of(engine);
    if (shared.defaults) {
        return shared;
    }
    // A QML singleton is reached through an import.
    QQmlComponent reader(engine);
    // The inline document copies both singletons' objects into plain properties, which C++ can
    // read by name.
    reader.setData("import QtQml\nimport Talvo.Message\n"
                   "QtObject { readonly property QtObject style: MessageDefaults.style; "
                   "readonly property QtObject texts: MessageDefaults.texts }",
                   QUrl(QStringLiteral("qrc:/Talvo/Message/MessageDefaultsReader.qml")));
    QObject *defaults = reader.create();
    if (!defaults) {
        qWarning().noquote() << reader.errorString();
        // The pointers stay null, so the next call tries again.
        return shared;
    }
    // create() leaves the object to its caller. With the engine as parent it lives as long as the
    // engine and marks the entry as in use.
    defaults->setParent(engine);
    shared.defaults = defaults;
    shared.style = defaults->property("style").value<QObject *>();
    shared.texts = defaults->property("texts").value<QObject *>();
    return shared;
}

// Tells the bubbles when a screen reader starts listening, so that those already shown describe
// themselves too.
class AccessibilityWatch : public QObject, public QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    // The first bubble makes and installs the observer. It is not deleted afterwards, so bubbles
    // can connect to it at any time.
    static AccessibilityWatch &instance()
    {
        static AccessibilityWatch *watch = [] {
            auto *made = new AccessibilityWatch;
            QAccessible::installActivationObserver(made);
            return made;
        }();
        return *watch;
    }
    void accessibilityActiveChanged(bool active) override
    {
        // Stored before the signal goes out, because the bubbles' handler asks isActive() and
        // would otherwise return at once.
        _active = active;
        if (active) {
            Q_EMIT activated();
        }
    }
    bool isActive() const { return _active; }
    Q_SIGNAL void activated();

private:
    // Asked for at creation, as the observer hears only of later changes.
    bool _active = QAccessible::isActive();
};

} // namespace

BubbleFace::BubbleFace(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents);
    // Takes no button until updateAcceptedButtons finds something that can answer one.
    setAcceptedMouseButtons(Qt::NoButton);
    connect(&AccessibilityWatch::instance(), &AccessibilityWatch::activated, this, &BubbleFace::describeForAccessibility);
}

// Null when the item belongs to no QML engine. The setters then store null, and painting uses the
// built-in colours and empty words.
QObject *BubbleFace::messageDefault(MessageDefault which) const
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        return nullptr;
    }
    const EngineShared &shared = messageDefaults(engine);
    return which == MessageDefault::Style ? shared.style : shared.texts;
}

bool BubbleFace::has(int gesture) const
{
    // True as soon as one bit matches; a mask of several bits does not need all of them.
    return (_bubble.fields().gestures.toInt() & gesture) != 0;
}

void BubbleFace::setLinkOpener(WebLinkOpener *opener)
{
    if (opener == _linkOpener) {
        return;
    }
    _linkOpener = opener;
    // Before completion a setter just stores its value; componentComplete then brings all parts up
    // to date in one go.
    if (isComponentComplete()) {
        updateLinkCard();
    }
    Q_EMIT linkOpenerChanged();
}

void BubbleFace::describeForAccessibility()
{
    // Reached from the watch and from every updateParts, so the property writes are skipped while
    // no screen reader listens.
    if (!AccessibilityWatch::instance().isActive() || !isComponentComplete()) {
        return;
    }
    // The text is painted, so screen readers get it from the item's accessible name.
    QQmlContext *context = qmlContext(this);
    // Accessible is an attached property, which QQmlProperty can only resolve with a context.
    QQmlProperty(this, QStringLiteral("Accessible.role"), context).write(int(QAccessible::StaticText));
    QQmlProperty(this, QStringLiteral("Accessible.name"), context).write(_bubble.textValue());
}

void BubbleFace::syncQmlParts()
{
    // Compares what hasQmlParts asks for with what exists, and then creates or deletes the
    // children.
    const bool wanted = isComponentComplete() && hasQmlParts();
    // The parts being made report their sizes, which lays the bubble out again.
    if (_makingParts || wanted == (_parts != nullptr)) {
        return;
    }
    if (!wanted) {
        // The member is cleared first. The resets below lay the bubble out again and lead back
        // into this method, where a null _parts agrees with nothing being wanted and ends the
        // recursion.
        delete std::exchange(_parts, nullptr);
        // What the parts reported is gone with them.
        setMiddleSize(QSizeF());
        setLinkPictureShown(false);
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    QQmlComponent *component = engine ? partsComponent(engine) : nullptr;
    // Leaves the bubble without its QML children; the next announceQmlParts asks again.
    if (!component || !component->isReady()) {
        return;
    }
    // While create runs, the children may report a size, which passes through relayout and back to
    // this method. _parts is still null then, so without the flag a second set would be made.
    _makingParts = true;
    // Given as an initial property, face is already there when the children's bindings are first
    // evaluated.
    QObject *made = component->createWithInitialProperties({{QStringLiteral("face"), QVariant::fromValue<QObject *>(this)}},
                                                           qmlContext(this));
    _makingParts = false;
    _parts = qobject_cast<QQuickItem *>(made);
    if (!_parts) {
        // Covers both a failed creation, where deleting null does nothing, and a root object that
        // is not an item.
        delete made;
        return;
    }
    // Both parents are needed: the first makes the bubble the owner, the second puts the item into
    // the visual tree.
    _parts->setParent(this);
    _parts->setParentItem(this);
}


void BubbleFace::setBubble(const MessageBubbleData &bubble)
{
    // An equal message ends here, so setting the same one again costs no layout.
    if (bubble == _bubble) {
        return;
    }
    _bubble = bubble;
    if (isComponentComplete()) {
        updateParts();
    }
    Q_EMIT bubbleChanged();
}

void BubbleFace::updateParts()
{
    {
        // The parts' view-models report each value they are given; the bubble is laid out once, after.
        const QScopedValueRollback updating(_updatingParts, true);
        updateAcceptedButtons();
        updateFileCard();
        updateVoiceCard();
        updatePicture();
        updateLinkCard();
    }
    // Stands outside the block above on purpose: the rollback has cleared _updatingParts by now,
    // and relayout returns at once while it is set.
    relayout();
    describeForAccessibility();
}

void BubbleFace::setViewWidth(qreal width)
{
    // The comparison is relative, so next to a width of 0 only 0 counts as equal.
    if (qFuzzyCompare(width, _viewWidth)) {
        return;
    }
    _viewWidth = width;
    if (isComponentComplete()) {
        // More than a relayout is needed, because the picture's greatest width follows from the
        // view's width.
        updateParts();
    }
    Q_EMIT viewWidthChanged();
}

void BubbleFace::setStyle(QObject *style)
{
    if (!style) {
        // Null stands for the engine's default, so passing null while that is in use changes
        // nothing.
        style = messageDefault(MessageDefault::Style);
    }
    if (style == _style) {
        return;
    }
    if (_style) {
        // Cuts the link to the old style, whose later changes would otherwise go on repainting
        // this bubble.
        disconnect(ChangeRelay::of(_style), nullptr, this, nullptr);
    }
    _style = style;
    if (style) {
        // Any colour of the style may change (the theme switches); each change repaints.
        connect(ChangeRelay::of(style), &ChangeRelay::changed, this, &BubbleFace::repaint);
    }
    // Colours move nothing, so the layout is kept.
    repaint();
    Q_EMIT styleChanged();
}

void BubbleFace::setTexts(QObject *texts)
{
    if (!texts) {
        texts = messageDefault(MessageDefault::Texts);
    }
    if (texts == _texts) {
        return;
    }
    if (_texts) {
        disconnect(ChangeRelay::of(_texts), nullptr, this, nullptr);
    }
    _texts = texts;
    if (texts) {
        // The language may switch; the shown words change size.
        connect(ChangeRelay::of(texts), &ChangeRelay::changed, this, &BubbleFace::relayout);
    }
    // Has no effect before completion, when relayout returns early; the words are then measured in
    // the first layout.
    relayout();
    Q_EMIT textsChanged();
}

void BubbleFace::setMediaSource(MessageMediaSource *source)
{
    if (source == _mediaSource) {
        return;
    }
    _mediaSource = source;
    if (isComponentComplete()) {
        // The file, voice, picture and link view-models each hold the source, so all of them get
        // the new one.
        updateParts();
    }
    Q_EMIT mediaSourceChanged();
}

void BubbleFace::updateFileCard()
{
    if (!_bubble.showsFile()) {
        // relayout then finds no view-model and drops the card from the slots.
        delete std::exchange(_file, nullptr);
        return;
    }
    if (!_file) {
        _file = new FileAttachmentPreviewViewModel(this);
        // Signals raised while updateParts is still handing over values are ignored by relayout;
        // later ones lay the bubble out again.
        connect(_file, &FileAttachmentPreviewViewModel::shownChanged, this, &BubbleFace::relayout);
    }
    // The entry is read once its identity and source are both known.
    _file->setAttachmentRef(_bubble.fileKey());
    _file->setFileName(_bubble.textValue());
    _file->setSource(_mediaSource);
}

void BubbleFace::updateVoiceCard()
{
    if (!_bubble.showsVoice()) {
        delete std::exchange(_voice, nullptr);
        return;
    }
    // A bubble that switches from one voice note to another keeps its view-model and just hands it
    // the new reference.
    if (!_voice) {
        _voice = new VoiceMessagePreviewViewModel(this);
        connect(_voice, &VoiceMessagePreviewViewModel::changed, this, &BubbleFace::relayout);
    }
    _voice->setSource(_mediaSource);
    _voice->setMediaRef(_bubble.mediaRefValue());
}

void BubbleFace::updatePicture()
{
    if (!_bubble.showsImage()) {
        if (_picture) {
            delete std::exchange(_picture, nullptr);
            // pictureBusy() reads through _picture, so its answer may change when the object goes.
            Q_EMIT pictureBusyChanged();
        }
        return;
    }
    if (!_picture) {
        _picture = new BubblePicture(this);
        connect(_picture, &BubblePicture::layoutChanged, this, &BubbleFace::relayout);
        // A new image in the same box needs no layout, only a new texture.
        connect(_picture, &BubblePicture::pictureChanged, this, &BubbleFace::repaint);
        // The busy state is one of the conditions in hasQmlParts, so the QML children may have to
        // come or go.
        connect(_picture, &BubblePicture::busyChanged, this, [this] {
            Q_EMIT pictureBusyChanged();
            announceQmlParts();
        });
    }
    // Without a window the application's ratio stands in; itemChange passes on the window's own
    // once there is one.
    _picture->setPixelRatio(window() ? window()->effectiveDevicePixelRatio() : qApp->devicePixelRatio());
    // At most 72 % of the view's width, or less if the content limit is narrower: a view of 400
    // allows 288 at most.
    _picture->setMaxWidth(std::min(0.72 * _viewWidth, BubbleLayout::maxContentWidthFor(_bubble, _viewWidth)));
    _picture->setAutoDownloadPhotos(_bubble.autoDownloadPhotosValue());
    _picture->setSource(_mediaSource);
    _picture->setMediaRef(_bubble.mediaRefValue());
}

bool BubbleFace::pictureBusy() const
{
    return _picture && _picture->isBusy();
}

void BubbleFace::updateLinkCard()
{
    if (_bubble.linkCardUrl().isEmpty()) {
        if (_linkCard) {
            delete std::exchange(_linkCard, nullptr);
            Q_EMIT linkCardChanged();
        }
        return;
    }
    // Remembered so that linkCardChanged goes out only for a new object, and only after all values
    // below are set. Listeners then find it filled in; later changes are told by the view-model's
    // own signal.
    const bool made = !_linkCard;
    if (made) {
        _linkCard = new LinkPreviewCardViewModel(this);
        connect(_linkCard, &LinkPreviewCardViewModel::changed, this, &BubbleFace::relayout);
    }
    _linkCard->setUrl(_bubble.linkCardUrl());
    _linkCard->setStoredTitle(_bubble.storedLinkTitle());
    _linkCard->setStoredDescription(_bubble.storedLinkDescription());
    _linkCard->setStoredSiteName(_bubble.storedLinkSiteName());
    _linkCard->setStoredImageRef(_bubble.storedLinkImageRef());
    _linkCard->setAllowRemoteLinkPreview(_bubble.allowRemoteLinkPreviewValue());
    _linkCard->setAllowServiceLinkPreview(_bubble.allowServiceLinkPreviewValue());
    _linkCard->setSource(_mediaSource);
    _linkCard->setOpener(_linkOpener);
    if (made) {
        Q_EMIT linkCardChanged();
    }
}

// The QML side reports here whether its picture is visible. paintLinkCard cuts the opening only
// while this is true, so the drawn backdrop remains until then. Deleting the QML children sets it
// back to false.
void BubbleFace::setLinkPictureShown(bool shown)
{
    if (shown == _linkPictureShown) {
        return;
    }
    _linkPictureShown = shown;
    // Only the opening for the picture changes; the QML reporting this lies in that opening.
    repaint();
    Q_EMIT linkPictureShownChanged();
}

void BubbleFace::announceQmlParts()
{
    // _hadQmlParts holds the answer last announced, so the signal is sent only when it flips.
    if (hasQmlParts() != _hadQmlParts) {
        _hadQmlParts = !_hadQmlParts;
        Q_EMIT hasQmlPartsChanged();
    }
    // Called even without a flip, since an earlier attempt to create the children may have failed.
    syncQmlParts();
}

QRectF BubbleFace::voiceBusyRect() const
{
    const BubbleLayout::VoiceCard &card = _layout.voiceCard();
    // The button's place while the card has no glyph for it, otherwise an empty rectangle. A
    // result that is not empty also keeps the QML children in existence.
    return card.card.isNull() || !card.glyph.isEmpty() ? QRectF() : card.button;
}

void BubbleFace::setMiddleSize(QSizeF size)
{
    // Stops the loop in which QML reports a size, the layout changes and QML reports the same size
    // again.
    if (size == _slots.middle) {
        return;
    }
    _slots.middle = size;
    relayout();
    Q_EMIT middleSizeChanged();
}


// Splits the avatar between the two sides: a picture path or a private note leaves it to QML,
// while a plain initial is painted here.
bool BubbleFace::avatarInQml() const
{
    return _bubble.showsAvatar() && (!_bubble.senderAvatarPathValue().isEmpty() || _bubble.senderHasPrivateNoteValue());
}

// updatePaintNode makes the texture as large as this, so anything painted outside it would be cut
// off. The avatar counts only when it is painted here.
QRectF BubbleFace::paintedArea() const
{
    const bool drawsAvatar = _bubble.showsAvatar() && !avatarInQml();
    return drawsAvatar ? _layout.painted() | _layout.avatar() : _layout.painted();
}

// True while the message shows at least one thing that paint() leaves out. Whoever changes one of
// these inputs has to see to it that announceQmlParts runs afterwards, or the children come too
// late or stay too long.
bool BubbleFace::hasQmlParts() const
{
    const std::optional<MessageForwardHeaderData> &forward = _bubble.fields().forwardHeader;
    // A kind below 0 or a missing source name means that there is no avatar to show.
    const bool forwardAvatar = forward && forward->sourceAvatarKindValue() >= 0 && !forward->sourceNameText().isEmpty();
    return avatarInQml() || forwardAvatar || pictureBusy() || _bubble.showsVideo()
        || !voiceBusyRect().isEmpty() || !linkPictureRect().isEmpty()
        || _bubble.deliveryMark() == DeliveryMark::Pending;
}

void BubbleFace::componentComplete()
{
    // The defaults are taken before the first layout, which is made once, here.
    if (!_style) {
        setStyle(nullptr);
    }
    if (!_texts) {
        setTexts(nullptr);
    }
    // isComponentComplete() becomes true in the base call. Before it, relayout and
    // describeForAccessibility would return without doing anything.
    QQuickItem::componentComplete();
    updateParts();
}

// Collects what the view-models know into _slots, replaces _layout, and then tells QML which
// rectangles differ. This is the one place where the layout is computed.
void BubbleFace::relayout()
{
    if (!isComponentComplete() || _updatingParts) {
        return;
    }
    if (_file) {
        // The download state picks the name of the text to look up. Without texts the line is
        // empty.
        const QVariant status = _texts ? _texts->property(_file->isDownloaded() ? "tapToOpen" : "tapToDownload") : QVariant();
        _slots.file = BubbleLayout::FileTexts{_file->displayName(), _file->details(), status.toString()};
    } else {
        // An old value left here would keep room for a card the message no longer has.
        _slots.file.reset();
    }
    if (_voice) {
        const QString title = _texts ? _texts->property("voiceMessage").toString() : QString();
        // The loading words replace the time only when there are texts; otherwise the time label
        // is shown during loading too.
        const QString label = _voice->isLoading() && _texts ? _texts->property("loadingVoice").toString() : _voice->timeLabel();
        _slots.voice = BubbleLayout::VoiceState{title, label, _voice->progress(), _voice->isPlaying(), _voice->isLoading()};
    } else {
        _slots.voice.reset();
    }
    if (_picture) {
        _slots.picture = _picture->state(_texts, _bubble.isMediaOnly());
    } else {
        _slots.picture.reset();
    }
    if (_linkCard) {
        _slots.link = linkContent(*_linkCard);
    } else {
        _slots.link.reset();
    }
    // The new layout is computed first, with the old one at hand as an argument. Only then does
    // exchange move the old one into before, for the comparisons below.
    BubbleLayout before = std::exchange(_layout, BubbleLayout::of(_bubble, _viewWidth, _slots, &_layout));
    setImplicitSize(_layout.width(), _layout.height());
    repaint();
    // Reads the same getter from both layouts and emits only on a difference, which spares QML
    // needless binding updates.
    const auto announce = [this, &before](auto read, void (BubbleFace::*changed)()) {
        if ((before.*read)() != (_layout.*read)()) {
            Q_EMIT(this->*changed)();
        }
    };
    announce(&BubbleLayout::avatar, &BubbleFace::avatarRectChanged);
    announce(&BubbleLayout::forwardAvatar, &BubbleFace::forwardAvatarRectChanged);
    announce(&BubbleLayout::middle, &BubbleFace::middleRectChanged);
    announce(&BubbleLayout::link, &BubbleFace::linkRectChanged);
    // These rectangles lie inside card structs, which the helper's getters do not reach, so they
    // are compared by hand.
    if (before.linkCard().picture != _layout.linkCard().picture) {
        Q_EMIT linkPictureRectChanged();
    }
    announce(&BubbleLayout::mark, &BubbleFace::markRectChanged);
    // voiceBusyRect depends on the glyph as well as the button: when loading ends, the button may
    // stay where it is while the answer changes.
    if (before.voiceCard().button != _layout.voiceCard().button || before.voiceCard().glyph.isEmpty() != _layout.voiceCard().glyph.isEmpty()) {
        Q_EMIT voiceBusyRectChanged();
    }
    // Must follow the replacement of _layout, which hasQmlParts reads. Creating the children here
    // can call relayout again from within.
    announceQmlParts();
    announce(&BubbleLayout::contentWidth, &BubbleFace::contentWidthChanged);
    announce(&BubbleLayout::maxContentWidth, &BubbleFace::maxContentWidthChanged);
    // Sent after every layout, even when no rectangle moved.
    Q_EMIT layoutChanged();
}

void BubbleFace::repaint()
{
    // update() alone would only bring updatePaintNode back with the old texture kept.
    _textureStale = true;
    update();
}

// With a threaded render loop this runs on the render thread while the GUI thread is blocked, so
// members may be read here. The texture is drawn anew only when stale.
QSGNode *BubbleFace::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    // Grows to the whole pixels around the area, so that no edge is lost: from 0.4 to 10.2 becomes
    // 0 to 11.
    const QRect area = paintedArea().toAlignedRect();
    if (area.isEmpty() || !window()) {
        // The node must be deleted here when null is returned. A later call with something to show
        // makes a new one.
        delete node;
        return nullptr;
    }
    auto *image = static_cast<QSGImageNode *>(node);
    if (!image) {
        image = window()->createImageNode();
        // The node then frees the texture, which nobody else keeps.
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, whatever the flag said before.
        _textureStale = true;
    }
    if (_textureStale) {
        const qreal ratio = window()->effectiveDevicePixelRatio();
        // Sized in device pixels: 100 by 40 at a ratio of 1.5 gives 150 by 60. The ratio set on
        // the image lets the painting go on in item units.
        QImage canvas((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so it must be cleared before anything is drawn.
        canvas.fill(Qt::transparent);
        {
            // The block ends the painter before the image is turned into a texture.
            QPainter painter(&canvas);
            // The area need not start at 0,0; its corner is moved to the canvas's corner.
            painter.translate(-area.topLeft());
            paint(painter, _layout, _bubble, Colours::of(_style), _bubble.showsAvatar() && !avatarInQml(),
                  _picture ? _picture->picture() : QImage(), _linkPictureShown);
        }
        // The flag keeps the surroundings of the rounded shapes transparent.
        image->setTexture(window()->createTextureFromImage(canvas, QQuickWindow::TextureHasAlphaChannel));
        _textureStale = false;
    }
    image->setRect(area);
    return image;
}

void BubbleFace::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The texture is painted at the window's pixel ratio.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        // A scene change is also reported when the item leaves its window, and then there is no
        // ratio to pass on.
        if (_picture && window()) {
            _picture->setPixelRatio(window()->effectiveDevicePixelRatio());
        }
        repaint();
    }
    QQuickItem::itemChange(change, value);
}

// Tells whether a press at this place belongs to the bubble. mousePressEvent ignores the others,
// so they go on to the items beneath.
bool BubbleFace::answers(BubbleLayout::Hit hit) const
{
    using Part = BubbleLayout::Part;
    switch (hit.part) {
    case Part::Sender:
    case Part::ForwardAuthor:
    case Part::ForwardSource:
    case Part::Reply:
    case Part::Reaction:
    case Part::AddReaction:
    case Part::FileCard:
    case Part::VoiceCard:
        return true;
    case Part::Picture:
        // Needs _picture to exist whenever the layout reports a hit on the picture. A deferred
        // picture takes the press without any gesture enabled; a loaded one needs MediaTap. In
        // other states the row's gestures decide.
        if (_picture->status() == ImageMessagePreviewViewModel::Deferred
            || (_picture->status() == ImageMessagePreviewViewModel::Loaded && has(MessageBubbleGesture::MediaTap))) {
            return true;
        }
        return _bubble.fields().gestures & (MessageBubbleGesture::Tap | MessageBubbleGesture::LongPress);
    case Part::LinkCard:
        // A link that cannot be opened falls through and behaves like the rest of the row.
        if (_linkCard && _linkCard->isOpenable()) {
            return true;
        }
        [[fallthrough]];
    case Part::Row:
    case Part::Middle:
        return _bubble.fields().gestures & (MessageBubbleGesture::Tap | MessageBubbleGesture::LongPress);
    case Part::Nothing:
        break;
    }
    return false;
}

void BubbleFace::updateAcceptedButtons()
{
    using enum MessageBubbleGesture::Value;
    const std::optional<MessageForwardHeaderData> &forward = _bubble.fields().forwardHeader;
    // A coarse filter for the whole item, with answers() deciding the exact place later. Voice
    // notes and images take the left button even with no gesture enabled, because their taps act
    // on the view-models here.
    const bool any = _bubble.fields().gestures & (Tap | LongPress | SenderTap | ReplyTap | ReactionTap | AddReaction)
        || (_bubble.showsFile() && _bubble.fields().gestures.testFlag(MediaTap)) || _bubble.showsVoice() || _bubble.showsImage()
        || (forward && (forward->authorTappable() || forward->sourceTappable()));
    // The right button is the desktop's long press.
    const bool context = _bubble.fields().gestures.testFlag(LongPress);
    setAcceptedMouseButtons(Qt::MouseButtons(any ? Qt::LeftButton : Qt::NoButton) | (context ? Qt::RightButton : Qt::NoButton));
}

void BubbleFace::mousePressEvent(QMouseEvent *event)
{
    // The right button acts on the press itself, without a hit test. It also drops a left press
    // under way, whose release then does nothing.
    if (event->button() == Qt::RightButton) {
        event->accept();
        _longPress.stop();
        _press.reset();
        if (_bubble.fields().gestures.testFlag(MessageBubbleGesture::LongPress)) {
            Q_EMIT longPressed();
        }
        return;
    }
    const BubbleLayout::Hit hit = _layout.hitAt(event->position(), _bubble.fields().gestures);
    if (!answers(hit)) {
        // An ignored press is offered to the item beneath, and this item gets no release for it.
        event->ignore();
        return;
    }
    // The release acts on the part recorded here, wherever inside the bubble the button comes up.
    _press = hit;
    _pressAt = event->position();
    if (_bubble.fields().gestures.testFlag(MessageBubbleGesture::LongPress)) {
        // timerEvent emits the long press unless a release, a drag or a lost grab stops the timer
        // first.
        _longPress.start(QGuiApplication::styleHints()->mousePressAndHoldInterval(), this);
    }
    event->accept();
}

void BubbleFace::mouseMoveEvent(QMouseEvent *event)
{
    // manhattanLength adds both axes: 6 across and 5 down count as 11, which passes a drag
    // distance of 10.
    if (_press && (event->position() - _pressAt).manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        // Called directly for its two resets. The later release finds _press empty and does
        // nothing.
        mouseUngrabEvent();
    }
}

void BubbleFace::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // The press has already done the work.
        return;
    }
    _longPress.stop();
    // Emptied before any signal goes out, so a handler finds no press still pending.
    const std::optional<BubbleLayout::Hit> press = std::exchange(_press, std::nullopt);
    // _press is already empty after a long press, a drag or a lost grab, so none of these ends in
    // a tap.
    if (!press || !contains(event->position())) {
        return;
    }
    // A part with its own gesture answers first; the row's tap follows, as for nested tap handlers.
    switch (press->part) {
    case BubbleLayout::Part::Sender:
        Q_EMIT senderTapped();
        break;
    case BubbleLayout::Part::ForwardAuthor:
        Q_EMIT forwardAuthorTapped();
        break;
    case BubbleLayout::Part::ForwardSource:
        Q_EMIT forwardSourceTapped();
        break;
    case BubbleLayout::Part::Reply:
        Q_EMIT replyTapped();
        break;
    case BubbleLayout::Part::Reaction:
        Q_EMIT reactionTapped(_layout.chips().at(press->reaction).emoji);
        break;
    case BubbleLayout::Part::AddReaction:
        Q_EMIT addReactionTapped();
        break;
    case BubbleLayout::Part::FileCard:
        Q_EMIT mediaTapped();
        break;
    case BubbleLayout::Part::VoiceCard:
        // Playback is handled by the view-model, so no signal of the bubble's own is sent.
        _voice->togglePlayback();
        break;
    case BubbleLayout::Part::Picture:
        // tap() stands first so that it runs even when MediaTap is off; its result then decides
        // whether the tap is passed on.
        if (_picture->tap() && has(MessageBubbleGesture::MediaTap)) {
            Q_EMIT mediaTapped();
        }
        break;
    case BubbleLayout::Part::LinkCard:
        if (_linkCard && _linkCard->isOpenable()) {
            _linkCard->open();
        }
        break;
    default:
        break;
    }
    // Comes in addition to the part's own signal: with both gestures enabled, a tap on the quote
    // emits replyTapped and then tapped.
    if (_bubble.fields().gestures.testFlag(MessageBubbleGesture::Tap)) {
        Q_EMIT tapped();
    }
}

// Qt calls this when another item, such as a list that starts to scroll, takes over the mouse.
// Neither a tap nor a long press may follow.
void BubbleFace::mouseUngrabEvent()
{
    _longPress.stop();
    _press.reset();
}

void BubbleFace::keyPressEvent(QKeyEvent *event)
{
    using enum MessageBubbleGesture::Value;
    // The keypad modifier is masked out, so Enter on the number pad counts as a plain key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The Menu key stands for the long press and Return or Enter for the tap. Auto-repeat is
    // refused for the tap, so holding the key down taps once.
    if (plain && event->key() == Qt::Key_Menu && _bubble.fields().gestures.testFlag(LongPress)) {
        Q_EMIT longPressed();
    } else if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
               && _bubble.fields().gestures.testFlag(Tap)) {
        Q_EMIT tapped();
    } else {
        // Passes the key on to the parent item.
        event->ignore();
    }
}

void BubbleFace::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    // Focus that comes from a mouse click does not count, so visualFocus stays off for it.
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                            || event->reason() == Qt::ShortcutFocusReason;
    if (_visualFocus != byKeyboard) {
        _visualFocus = byKeyboard;
        Q_EMIT visualFocusChanged();
    }
}

void BubbleFace::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    // Signals only if the focus was visible; losing focus gained by a click changes nothing.
    if (_visualFocus) {
        _visualFocus = false;
        Q_EMIT visualFocusChanged();
    }
}

void BubbleFace::timerEvent(QTimerEvent *event)
{
    // Other timers of the item belong to the base class.
    if (event->timerId() != _longPress.timerId()) {
        QQuickItem::timerEvent(event);
        return;
    }
    // A basic timer repeats until it is stopped, and would report the long press again and again.
    _longPress.stop();
    // Without this the release that follows would count as a tap as well.
    _press.reset();
    Q_EMIT longPressed();
}

#include "BubbleFace.moc"
