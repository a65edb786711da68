#include "ui/message/BubbleLayout.h"

#include "ui/widgets/EmojiRuns.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr qreal cardPadding = 10;
constexpr qreal spacing = 4;
constexpr qreal sideMargin = 8;
constexpr qreal farMargin = 48;
constexpr qreal avatarColumn = 44;
constexpr qreal avatarSize = 36;
constexpr qreal chipHeight = 26;
constexpr qreal chipPadding = 16;
constexpr qreal linkCardWidth = 260;
constexpr qreal pendingSize = 14;
// The reply header: the accent bar's column on the left, the inset around its texts.
constexpr qreal replyTextLeft = 12;
constexpr qreal replyInset = 4;
constexpr int replyExcerptLines = 2;
// The forward header's lines are 2 apart; the source's avatar and its gap before the name.
constexpr qreal forwardSpacing = 2;
constexpr qreal forwardAvatarSize = 18;
constexpr qreal forwardAvatarGap = 6;
constexpr qreal forwardSourceInset = 24;
// The file card: the icon's box and the gap after it, the texts' spacing, the card's width limits.
constexpr qreal fileIconSize = 44;
constexpr qreal fileIconGap = 10;
constexpr qreal fileLineSpacing = 2;
constexpr qreal fileMinWidth = 168;
constexpr qreal fileMaxWidth = 300;
constexpr qreal fileTextReserve = 88;
constexpr int fileNameLines = 2;
// The voice note player: its height, the round button, the texts' column and spacing, its width limits.
constexpr qreal voiceHeight = 52;
constexpr qreal voiceButtonSize = 40;
constexpr qreal voiceTextX = 50;
constexpr qreal voiceSpacing = 4;
constexpr qreal voiceTrackHeight = 3;
constexpr qreal voiceMinWidth = 156;
constexpr qreal voiceMaxWidth = 240;
constexpr qreal voiceTextReserve = 84;
// The picture preview: its words' side inset; the status pill's padding and its margin from the corner.
constexpr qreal pictureMessageInset = 8;
constexpr qreal pillPaddingX = 6;
constexpr qreal pillPaddingY = 2;
constexpr qreal pillMargin = 8;
// The link card: the inset inside its frame, the gap after the thumbnail and after the badge, the
// texts' spacing, the badge, the label pill's place and padding, the overlay glyph's circle, and the
// title's and description's line limits.
constexpr qreal linkInset = 6;
constexpr qreal linkGap = 8;
constexpr qreal linkTextSpacing = 2;
constexpr qreal linkBadgeSize = 36;
constexpr qreal linkBadgeRadius = 8;
constexpr qreal linkPillMargin = 8;
constexpr QSizeF linkPillPadding(12, 4);
constexpr qreal linkOverlaySize = 44;
constexpr int linkShortLines = 2;
constexpr int linkLongLines = 3;

QFont pixelFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

enum class FontRole { Sender, Text, Status, Mark, Chip, ChipEmoji, ReplyAuthor, ReplyExcerpt, ForwardName, ForwardPrefix, FileName, FileDetail, FileIcon, PictureMessage, LinkPill, LinkBadge, LinkOverlay };
constexpr std::size_t fontRoles = std::size_t(FontRole::LinkOverlay) + 1;

QFont iconFont(int pixelSize)
{
    QFont font = pixelFont(pixelSize);
    font.setFamily(QStringLiteral("Material Icons"));
    return font;
}

QFont madeFont(FontRole role)
{
    switch (role) {
    case FontRole::Sender:
    case FontRole::ForwardName:
        return pixelFont(14, true);
    case FontRole::Text:
        return pixelFont(16);
    case FontRole::Status:
        return pixelFont(11);
    case FontRole::Mark:
        return iconFont(14);
    case FontRole::FileName: {
        QFont font = pixelFont(16);
        font.setWeight(QFont::DemiBold);
        return font;
    }
    case FontRole::FileDetail:
        return pixelFont(12);
    case FontRole::FileIcon:
        return iconFont(26);
    case FontRole::ChipEmoji: {
        // The colour emoji font first: the text font draws some emoji (hearts, faces) in plain black.
        QFont font = pixelFont(13);
        font.setFamilies({QStringLiteral("Noto Color Emoji"), font.defaultFamily()});
        return font;
    }
    case FontRole::Chip:
    case FontRole::ReplyExcerpt:
    case FontRole::PictureMessage:
        return pixelFont(13);
    case FontRole::ReplyAuthor:
        return pixelFont(13, true);
    case FontRole::ForwardPrefix:
        return pixelFont(12);
    case FontRole::LinkPill:
        return pixelFont(12, true);
    case FontRole::LinkBadge:
        return iconFont(22);
    case FontRole::LinkOverlay:
        return iconFont(30);
    }
    return {};
}

// The drawn parts' fonts, made once per thread (the face paints on the render thread) and
// per application font: a font made anew looks its glyph engine up again for every measurement.
class Fonts
{
public:
    static const Fonts &current()
    {
        thread_local std::optional<Fonts> fonts;
        const QFont application = QGuiApplication::font();
        if (!fonts || !fonts->_application.isCopyOf(application)) {
            fonts.emplace(application);
        }
        return *fonts;
    }

    const QFont &font(FontRole role) const { return _fonts.at(std::size_t(role)); }

    explicit Fonts(const QFont &application) : _application(application)
    {
        for (std::size_t i = 0; i < fontRoles; ++i) {
            _fonts.at(i) = madeFont(FontRole(i));
        }
    }

private:
    QFont _application;
    std::array<QFont, fontRoles> _fonts{};
};

// Measures in a font, remembered per thread: a line's height, and the width of a short text (time
// labels, reaction chips, senders' names and the cards' fixed words come back row after row, and
// measuring means shaping).
class Measures
{
public:
    static qreal height(const QFont &font)
    {
        Entry &entry = of(font);
        if (entry.height < 0) {
            entry.height = QFontMetricsF(font).height();
        }
        return entry.height;
    }

    static qreal width(const QFont &font, const QString &text)
    {
        constexpr qsizetype shortText = 48;
        constexpr qsizetype remembered = 4096;
        if (text.size() > shortText) {
            return QFontMetricsF(font).horizontalAdvance(text);
        }
        Entry &entry = of(font);
        if (const auto known = entry.widths.constFind(text); known != entry.widths.cend()) {
            return *known;
        }
        if (entry.widths.size() >= remembered) {
            entry.widths.clear();
        }
        const qreal width = QFontMetricsF(font).horizontalAdvance(text);
        entry.widths.insert(text, width);
        return width;
    }

private:
    struct Entry
    {
        QFont font;
        qreal height = -1;
        QHash<QString, qreal> widths{};
    };

    static Entry &of(const QFont &font)
    {
        thread_local std::vector<Entry> entries;
        // The fonts asked about are mostly the copies Fonts hands out: those are found without
        // comparing every attribute.
        auto it = std::find_if(entries.begin(), entries.end(), [&font](const Entry &entry) { return entry.font.isCopyOf(font); });
        if (it == entries.end()) {
            it = std::find_if(entries.begin(), entries.end(), [&font](const Entry &entry) { return entry.font == font; });
        }
        if (it == entries.end()) {
            it = entries.insert(entries.end(), Entry{font});
        }
        return *it;
    }
};

qreal advance(const QFont &font, const QString &text)
{
    return Measures::width(font, text);
}

qreal lineHeight(const QFont &font)
{
    return Measures::height(font);
}

// The text as it is when its width (`natural`, measured already) fits the room, elided to the room
// otherwise (measuring again only then).
QString fitted(const QString &text, const QFont &font, qreal natural, qreal room)
{
    return natural <= room ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, room);
}

// Lays the text out at most `maxWidth` wide the way a wrapping plain Text item does: as wide as its
// widest paragraph, wrapped at words (or anywhere for a word too long), right-to-left text aligned to
// the right. Returns the layout and its size.
std::pair<std::shared_ptr<const QTextLayout>, QSizeF> wrapped(QString text, const QFont &font, qreal maxWidth)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(text, font);
    // Emoji in the colour font, which the text's own font would otherwise hide for some of them.
    layout->setFormats(EmojiRuns::formats(text));
    const bool rightToLeft = text.isRightToLeft();
    QTextOption option(rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);

    // One pass at the widest the text may be: a paragraph that wraps there makes the text that wide;
    // otherwise it is as wide as its widest paragraph, and left-aligned lines stay where they are.
    const auto layOut = [&layout](qreal lineWidth) {
        qreal natural = 0;
        qreal height = 0;
        bool wraps = false;
        const QString &laidOut = layout->text();
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
            natural = std::max(natural, line.naturalTextWidth());
            const int end = line.textStart() + line.textLength();
            // A line ended by the text's own line break did not wrap.
            wraps = wraps || (end < laidOut.size() && laidOut.at(end - 1) != QChar::LineSeparator
                              && laidOut.at(end) != QChar::LineSeparator);
        }
        layout->endLayout();
        return std::tuple(natural, height, wraps);
    };
    auto [natural, height, wraps] = layOut(maxWidth);
    const qreal width = wraps ? maxWidth : std::min(std::ceil(natural), maxWidth);
    // Right-aligned lines are placed again in the narrower width.
    if (rightToLeft && width < maxWidth) {
        std::tie(natural, height, wraps) = layOut(width);
    }
    return {std::move(layout), QSizeF(width, height)};
}

// A short text's layout, its line breaks made spaces, to be measured or wrapped (each pass shapes
// the text again).
std::unique_ptr<QTextLayout> shortTextLayout(const QString &source, const QFont &font,
                                             QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    QString text = source;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout->setTextOption(option);
    return layout;
}

// The text wrapped to `width` the way an eliding Text of at most `maxLines` lines does it: the lines
// as wrapped, the rest elided on the last. At least one line, empty for no text.
QStringList firstLines(QTextLayout &layout, qreal width, int maxLines)
{
    const QString &text = layout.text();
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines;
         line = layout.createLine()) {
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        if (lines.size() < maxLines - 1) {
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        } else if (end >= text.size() && line.naturalTextWidth() <= width) {
            // The last line shown ends the text and fits: nothing to elide.
            lines.append(text.mid(line.textStart()));
        } else {
            lines.append(QFontMetricsF(layout.font()).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        }
    }
    layout.endLayout();
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    return lines;
}

QStringList firstLines(const QString &source, const QFont &font, qreal width, int maxLines)
{
    return firstLines(*shortTextLayout(source, font), width, maxLines);
}

// One line of text as wide as it is, up to `maxWidth`, elided beyond it, as tall as a Text item
// (whole pixels).
std::pair<QString, QSizeF> oneLine(const QString &text, const QFont &font, qreal maxWidth)
{
    const qreal natural = std::ceil(advance(font, text));
    const qreal width = std::max(0.0, std::min(natural, maxWidth));
    const QString shown = fitted(text, font, natural, width);
    return {shown, QSizeF(width, std::ceil(lineHeight(font)))};
}

// Stacks present parts from top to bottom, `gap` apart.
class ColumnStack
{
public:
    explicit ColumnStack(qreal top, qreal gap = spacing) : _y(top), _gap(gap) {}

    QRectF place(qreal x, QSizeF size)
    {
        if (size.isEmpty()) {
            return QRectF(x, _y, size.width(), 0);
        }
        if (_placed) {
            _y += _gap;
        }
        _placed = true;
        const QRectF box(QPointF(x, _y), size);
        _y += size.height();
        return box;
    }
    qreal bottom() const { return _y; }

private:
    qreal _y;
    qreal _gap;
    bool _placed = false;
};

// The text's lines (see firstLines) stacked as one block of `column` at `x`, `width` wide: each line
// a line of the font high, the block whole pixels high, as a Text item is.
QList<std::pair<QRectF, QString>> stackedLines(ColumnStack &column, qreal x, qreal width, const QString &text,
                                               const QFont &font, int maxLines,
                                               QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    const qreal lineHeight = ::lineHeight(font);
    const QStringList lines = firstLines(*shortTextLayout(text, font, wrap), width, maxLines);
    const QRectF block = column.place(x, QSizeF(width, std::ceil(lines.size() * lineHeight)));
    QList<std::pair<QRectF, QString>> placed;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        placed.append({QRectF(x, block.top() + i * lineHeight, width, lineHeight), lines.at(i)});
    }
    return placed;
}

} // namespace

QFont BubbleLayout::senderFont()
{
    return Fonts::current().font(FontRole::Sender);
}

QFont BubbleLayout::textFont()
{
    return Fonts::current().font(FontRole::Text);
}

QFont BubbleLayout::statusFont()
{
    return Fonts::current().font(FontRole::Status);
}

QFont BubbleLayout::markFont()
{
    return Fonts::current().font(FontRole::Mark);
}

QFont BubbleLayout::chipFont()
{
    return Fonts::current().font(FontRole::Chip);
}

QFont BubbleLayout::chipEmojiFont()
{
    return Fonts::current().font(FontRole::ChipEmoji);
}

QFont BubbleLayout::replyAuthorFont()
{
    return Fonts::current().font(FontRole::ReplyAuthor);
}

QFont BubbleLayout::replyExcerptFont()
{
    return Fonts::current().font(FontRole::ReplyExcerpt);
}

QFont BubbleLayout::forwardNameFont()
{
    return Fonts::current().font(FontRole::ForwardName);
}

QFont BubbleLayout::forwardPrefixFont()
{
    return Fonts::current().font(FontRole::ForwardPrefix);
}

QFont BubbleLayout::fileNameFont()
{
    return Fonts::current().font(FontRole::FileName);
}

QFont BubbleLayout::fileDetailFont()
{
    return Fonts::current().font(FontRole::FileDetail);
}

QFont BubbleLayout::pictureMessageFont()
{
    return Fonts::current().font(FontRole::PictureMessage);
}

QFont BubbleLayout::fileIconFont()
{
    return Fonts::current().font(FontRole::FileIcon);
}

std::pair<BubbleLayout::FileCard, QSizeF> BubbleLayout::FileCard::of(const FileTexts &texts, qreal viewWidth)
{
    const QFont detailFont = fileDetailFont();
    const qreal detailsWidth = advance(detailFont, texts.details);
    const qreal widest = std::max({advance(fileNameFont(), texts.name), detailsWidth, advance(detailFont, texts.status)});
    const qreal width = std::max(fileMinWidth, std::min(std::min(0.72 * viewWidth, fileMaxWidth), widest + fileTextReserve));
    const qreal textX = fileIconSize + fileIconGap;
    const qreal textWidth = width - textX;

    FileCard card;
    card.icon = QRectF(0, 0, fileIconSize, fileIconSize);
    // The name wraps anywhere over at most two lines; the details are elided; the status is as wide as it is.
    ColumnStack lines(0, fileLineSpacing);
    card.name = stackedLines(lines, textX, textWidth, texts.name, fileNameFont(), fileNameLines, QTextOption::WrapAnywhere);
    const qreal detailHeight = std::ceil(lineHeight(detailFont));
    if (!texts.details.isEmpty()) {
        card.details = {lines.place(textX, QSizeF(textWidth, detailHeight)),
                        fitted(texts.details, detailFont, detailsWidth, textWidth)};
    }
    card.status = {lines.place(textX, QSizeF(std::ceil(advance(detailFont, texts.status)), detailHeight)),
                   texts.status};
    const QSizeF size(width, std::max(fileIconSize, lines.bottom()));
    card.card = QRectF(QPointF(0, 0), size);
    return {card, size};
}

BubbleLayout::FileCard BubbleLayout::FileCard::translated(QPointF offset) const
{
    FileCard moved = *this;
    moved.card.translate(offset);
    moved.icon.translate(offset);
    for (auto &line : moved.name) {
        line.first.translate(offset);
    }
    moved.details.first.translate(offset);
    moved.status.first.translate(offset);
    return moved;
}

QFont BubbleLayout::voiceTitleFont()
{
    return Fonts::current().font(FontRole::FileName);
}

QFont BubbleLayout::voiceLabelFont()
{
    return Fonts::current().font(FontRole::FileDetail);
}

std::pair<BubbleLayout::VoiceCard, QSizeF> BubbleLayout::VoiceCard::of(const VoiceState &state, qreal viewWidth)
{
    const QFont titleFont = voiceTitleFont();
    const QFont labelFont = voiceLabelFont();
    const qreal widest = std::max(advance(titleFont, state.title), advance(labelFont, state.label));
    const qreal width = std::max(voiceMinWidth, std::min(std::min(0.72 * viewWidth, voiceMaxWidth), widest + voiceTextReserve));
    const qreal textWidth = width - voiceTextX;
    const qreal titleHeight = std::ceil(lineHeight(titleFont));
    const qreal labelHeight = std::ceil(lineHeight(labelFont));
    // The texts' column is centred beside the button.
    ColumnStack column((voiceHeight - (titleHeight + voiceTrackHeight + labelHeight + 2 * voiceSpacing)) / 2, voiceSpacing);

    VoiceCard card;
    card.card = QRectF(0, 0, width, voiceHeight);
    card.button = QRectF(0, (voiceHeight - voiceButtonSize) / 2, voiceButtonSize, voiceButtonSize);
    card.glyph = state.isLoading ? QString() : state.isPlaying ? QStringLiteral("\ue034") : QStringLiteral("\ue037"); // pause, play arrow
    const qreal titleWidth = std::ceil(advance(titleFont, state.title));
    card.title = {column.place(voiceTextX, QSizeF(textWidth, titleHeight)),
                  fitted(state.title, titleFont, titleWidth, textWidth)};
    card.track = column.place(voiceTextX, QSizeF(textWidth, voiceTrackHeight));
    card.played = std::clamp(state.progress, 0.0, 1.0);
    card.label = {column.place(voiceTextX, QSizeF(std::ceil(advance(labelFont, state.label)), labelHeight)),
                  state.label};
    return {card, card.card.size()};
}

BubbleLayout::VoiceCard BubbleLayout::VoiceCard::translated(QPointF offset) const
{
    VoiceCard moved = *this;
    for (QRectF *box : {&moved.card, &moved.button, &moved.title.first, &moved.track, &moved.label.first}) {
        box->translate(offset);
    }
    return moved;
}

QFont BubbleLayout::linkLabelFont()
{
    return Fonts::current().font(FontRole::ReplyAuthor);
}

QFont BubbleLayout::linkTitleFont()
{
    return Fonts::current().font(FontRole::Sender);
}

QFont BubbleLayout::linkDescriptionFont()
{
    return Fonts::current().font(FontRole::ReplyExcerpt);
}

QFont BubbleLayout::linkPillFont()
{
    return Fonts::current().font(FontRole::LinkPill);
}

QFont BubbleLayout::linkBadgeFont()
{
    return Fonts::current().font(FontRole::LinkBadge);
}

QFont BubbleLayout::linkOverlayFont()
{
    return Fonts::current().font(FontRole::LinkOverlay);
}

std::pair<BubbleLayout::LinkCard, QSizeF> BubbleLayout::LinkCard::of(const LinkContent &content, qreal width)
{
    const qreal inner = width - 2 * linkInset;
    LinkCard card;
    ColumnStack column(linkInset, linkGap);
    // A compact card shows no thumbnail; without one, the badge and the label line stand in for it.
    const bool badge = content.backdrop == LinkBackdrop::None || content.isCompact;
    if (!badge && content.aspectRatio > 0) {
        card.thumbnail = column.place(linkInset, QSizeF(inner, inner / content.aspectRatio));
        card.gradient = content.backdrop == LinkBackdrop::Gradient;
        if (content.hasPicture) {
            card.picture = card.thumbnail;
        }
        if (!content.label.isEmpty()) {
            const QSizeF text(std::ceil(advance(linkPillFont(), content.label)), std::ceil(lineHeight(linkPillFont())));
            card.pill = {QRectF(card.thumbnail.topLeft() + QPointF(linkPillMargin, linkPillMargin), text + linkPillPadding),
                         content.label};
        }
        if (!content.overlayGlyph.isEmpty()) {
            // Centred on whole pixels, as a centring anchor places it.
            const QPointF offset(std::round((card.thumbnail.width() - linkOverlaySize) / 2),
                                 std::round((card.thumbnail.height() - linkOverlaySize) / 2));
            card.overlay = {QRectF(card.thumbnail.topLeft() + offset, QSizeF(linkOverlaySize, linkOverlaySize)),
                            content.overlayGlyph};
        }
    }

    // The row under the thumbnail: the badge, then the texts' column, 2 apart, from the row's top.
    const qreal rowTop = card.thumbnail.isEmpty() ? linkInset : card.thumbnail.bottom() + linkGap;
    const qreal textX = linkInset + (badge ? linkBadgeSize + linkGap : 0);
    const qreal textWidth = width - linkInset - textX;
    ColumnStack texts(rowTop, linkTextSpacing);
    if (badge && !content.label.isEmpty()) {
        const auto [shown, size] = oneLine(content.label, linkLabelFont(), textWidth);
        card.label = {texts.place(textX, QSizeF(textWidth, size.height())), shown};
    }
    const bool shortTitle = !content.description.isEmpty() || content.isCompact;
    card.title = stackedLines(texts, textX, textWidth, content.title, linkTitleFont(), shortTitle ? linkShortLines : linkLongLines);
    if (!content.description.isEmpty()) {
        card.description = stackedLines(texts, textX, textWidth, content.description, linkDescriptionFont(),
                                        content.isCompact ? linkShortLines : linkLongLines);
    }
    const QRectF row = column.place(linkInset, QSizeF(inner, std::max(badge ? linkBadgeSize : 0, texts.bottom() - rowTop)));
    if (badge) {
        card.badge = QRectF(row.topLeft(), QSizeF(linkBadgeSize, linkBadgeSize));
        card.badgeRadius = content.isCompact ? linkBadgeSize / 2 : linkBadgeRadius;
        card.badgeGlyph = content.iconGlyph;
    }
    const QSizeF size(width, column.bottom() + linkInset);
    card.card = QRectF(QPointF(0, 0), size);
    return {card, size};
}

BubbleLayout::LinkCard BubbleLayout::LinkCard::translated(QPointF offset) const
{
    LinkCard moved = *this;
    for (QRectF *box : {&moved.card, &moved.thumbnail, &moved.picture, &moved.pill.first, &moved.overlay.first,
                        &moved.badge, &moved.label.first}) {
        if (!box->isNull()) {
            box->translate(offset);
        }
    }
    for (auto *lines : {&moved.title, &moved.description}) {
        for (auto &line : *lines) {
            line.first.translate(offset);
        }
    }
    return moved;
}

QString BubbleLayout::markGlyph(int deliveryMark)
{
    switch (deliveryMark) {
    case DeliveryMark::Failed:
        return QStringLiteral("\ue001"); // error outline
    case DeliveryMark::Sent:
        return QStringLiteral("\ue876"); // done
    case DeliveryMark::Read:
        return QStringLiteral("\ue877"); // done all
    default:
        return {};
    }
}

qreal BubbleLayout::maxContentWidthFor(const MessageBubbleData &bubble, qreal viewWidth)
{
    return 0.75 * viewWidth - 2 * (bubble.isMediaOnly() ? 0 : cardPadding);
}

BubbleLayout BubbleLayout::of(const MessageBubbleData &bubble, qreal viewWidth, Slots slots, const BubbleLayout *previous)
{
    BubbleLayout layout;
    const bool mediaOnly = bubble.isMediaOnly();
    const bool outgoing = bubble.isOutgoingValue();
    const qreal avatarWidth = bubble.showsAvatar() ? avatarColumn : 0;
    layout._width = viewWidth;
    layout._padding = mediaOnly ? 0 : cardPadding;
    layout._maxContentWidth = maxContentWidthFor(bubble, viewWidth);
    const qreal maxContent = layout._maxContentWidth;

    // Natural sizes of the parts drawn here.
    QSizeF sender;
    if (bubble.showsSenderName()) {
        const QString name = bubble.senderNameText();
        const qreal natural = std::ceil(advance(senderFont(), name));
        layout._senderText = fitted(name, senderFont(), natural, maxContent);
        sender = QSizeF(std::min(natural, maxContent), lineHeight(senderFont()));
    }
    // The forward header: the author, the "Forwarded from" line and the source's name after its
    // avatar, 2 px apart, in the header's own coordinates first.
    QSizeF forward;
    if (const std::optional<MessageForwardHeaderData> &header = bubble.fields().forwardHeader) {
        ColumnStack lines(0, forwardSpacing);
        const QString author = header->authorLabelText();
        const QString source = header->sourceNameText();
        const QString prefix = header->prefixText();
        if (!author.isEmpty()) {
            QSizeF size;
            std::tie(layout._forwardAuthorText, size) = oneLine(author, forwardNameFont(), maxContent);
            layout._forwardAuthor = lines.place(0, size);
        }
        if (!source.isEmpty() && !prefix.isEmpty()) {
            QSizeF size;
            std::tie(layout._forwardPrefixLayout, size) = wrapped(prefix, forwardPrefixFont(), maxContent);
            layout._forwardPrefix = lines.place(0, size);
        }
        if (!source.isEmpty()) {
            const bool avatar = header->sourceAvatarKindValue() >= 0;
            const qreal nameX = avatar ? forwardAvatarSize + forwardAvatarGap : 0;
            QSizeF size;
            std::tie(layout._forwardSourceText, size) = oneLine(source, forwardNameFont(), maxContent - forwardSourceInset);
            const QRectF row = lines.place(0, QSizeF(nameX + size.width(), std::max(size.height(), avatar ? forwardAvatarSize : 0)));
            layout._forwardSource = QRectF(QPointF(nameX, row.top()), size);
            if (avatar) {
                layout._forwardAvatar = QRectF(0, row.top() + (row.height() - forwardAvatarSize) / 2, forwardAvatarSize,
                                               forwardAvatarSize);
            }
        }
        forward = QSizeF(std::max({layout._forwardAuthor.width(), layout._forwardPrefix.width(),
                                   layout._forwardSource.right()}),
                         lines.bottom());
        layout._forwardAuthorTappable = header->authorTappable();
        layout._forwardSourceTappable = header->sourceTappable();
    }
    // The reply header's natural width: its widest line and the accent bar's column.
    qreal replyWidth = 0;
    const std::optional<MessageReplyPreviewData> &reply = bubble.fields().replyPreview;
    qreal replyAuthorWidth = 0;
    QStringList excerptLines;
    if (reply) {
        replyAuthorWidth = advance(replyAuthorFont(), reply->authorLabel());
        // The excerpt's lines are made once, in the most room the header can give it: a one-line
        // excerpt stays one line in any width the header takes (at least its width), and an excerpt
        // that wraps there makes the header as wide as the content may be, which gives it that room.
        const std::unique_ptr<QTextLayout> excerptLayout = shortTextLayout(reply->excerpt(), replyExcerptFont());
        excerptLines = firstLines(*excerptLayout, maxContent - replyTextLeft - replyInset, replyExcerptLines);
        const qreal excerpt = excerptLayout->lineCount() == 1 ? excerptLayout->lineAt(0).naturalTextWidth() : maxContent;
        replyWidth = std::min(maxContent, std::ceil(std::max(replyAuthorWidth, excerpt)) + 20);
    }
    QSizeF text;
    if (bubble.showsText()) {
        layout._textSource = bubble.textValue();
        const QTextLayout *lent = previous ? previous->_textLayout.get() : nullptr;
        if (lent && previous->_textSource == layout._textSource && previous->_maxContentWidth == maxContent
            && lent->font().isCopyOf(textFont())) {
            layout._textLayout = previous->_textLayout;
            text = previous->_text.size();
        } else {
            std::tie(layout._textLayout, text) = wrapped(layout._textSource, textFont(), maxContent);
        }
    }
    QSizeF status;
    QSizeF statusLabel;
    QSizeF mark;
    const bool statusOverPicture = slots.picture && slots.picture->statusOverPicture;
    if (!mediaOnly || statusOverPicture) {
        statusLabel = QSizeF(std::ceil(advance(statusFont(), bubble.statusText())), lineHeight(statusFont()));
        const QString glyph = markGlyph(bubble.deliveryMark());
        if (!glyph.isEmpty()) {
            mark = QSizeF(std::ceil(advance(markFont(), glyph)), lineHeight(markFont()));
        } else if (bubble.deliveryMark() == DeliveryMark::Pending) {
            mark = QSizeF(pendingSize, pendingSize);
        }
        status = QSizeF(statusLabel.width() + (mark.isEmpty() ? 0 : spacing + mark.width()),
                        std::max(statusLabel.height(), mark.height()));
    }
    // Over the picture the status stands on its pill rather than in the card's column.
    const QSizeF statusRow = status;
    if (mediaOnly) {
        status = QSizeF();
    }
    // A file card or voice player takes the media block's place.
    QSizeF middle = slots.middle;
    if (slots.file) {
        std::tie(layout._fileCard, middle) = FileCard::of(*slots.file, viewWidth);
    } else if (slots.voice) {
        std::tie(layout._voiceCard, middle) = VoiceCard::of(*slots.voice, viewWidth);
    } else if (slots.picture) {
        middle = slots.picture->size;
    }
    const bool hasLink = !bubble.linkCardUrl().isEmpty();
    const qreal linkWidth = hasLink ? std::min(linkCardWidth, maxContent) : 0;
    QSizeF link(linkWidth, 0);
    if (hasLink && slots.link) {
        std::tie(layout._linkCard, link) = LinkCard::of(*slots.link, linkWidth);
    }

    layout._contentWidth = std::min(maxContent, std::max({sender.width(), forward.width(), replyWidth,
                                                          middle.width(), text.width(),
                                                          linkWidth, status.width()}));
    const qreal content = layout._contentWidth;

    // The reply header takes the content's width.
    QSizeF replySize;
    if (reply) {
        // Each of the two texts is a whole number of pixels high, as a Text item is.
        const qreal authorHeight = std::ceil(lineHeight(replyAuthorFont()));
        const qreal excerptHeight = std::ceil(excerptLines.size() * lineHeight(replyExcerptFont()));
        replySize = QSizeF(content, authorHeight + excerptHeight + 2 * replyInset);
    }

    // The card's column, in card coordinates first.
    const qreal padding = layout._padding;
    ColumnStack column(padding);
    const QRectF senderBox = column.place(padding, sender);
    const QRectF forwardBox = column.place(padding, forward);
    const QRectF replyBox = column.place(padding, replySize);
    const QRectF middleBox = column.place(padding, middle);
    const QRectF textBox = column.place(padding, text);
    const QRectF linkBox = column.place(padding, link);
    QRectF statusBox = column.place(padding + content - status.width(), status);
    const QSizeF card(content + 2 * padding, column.bottom() + padding);

    // The reaction chips flow below the card.
    const QFont chips = chipFont();
    const QFont chipEmoji = chipEmojiFont();
    const auto chipWidth = [&](const QString &emoji, const QString &rest) {
        return std::ceil(advance(chipEmoji, emoji) + advance(chips, rest)) + chipPadding;
    };
    const bool addChip = bubble.fields().gestures.testFlag(MessageBubbleGesture::AddReaction);
    QList<QSizeF> chipSizes;
    // Every chip and a spacing after each, the hidden "+" chip and the chips' repeater included.
    qreal rowNatural = spacing + chipWidth({}, QStringLiteral("+")) + spacing;
    for (const LocalReactionSummary &reaction : bubble.fields().reactions) {
        const QString label = MessageBubbleData::reactionLabel(reaction);
        layout._chips.append(Chip{reaction.emoji(), label, reaction.reactedByMe(), {}});
        chipSizes.append(QSizeF(chipWidth(reaction.emoji(), layout._chips.last().count()), chipHeight));
        rowNatural += chipSizes.last().width() + spacing;
    }
    if (addChip) {
        chipSizes.append(QSizeF(chipWidth({}, QStringLiteral("+")), chipHeight));
    }
    QSizeF reactions;
    QList<QRectF> chipBoxes;
    if (bubble.showsReactionRow()) {
        const qreal rowWidth = std::min(viewWidth - farMargin - avatarWidth - 16, std::max(card.width(), rowNatural));
        QPointF at(0, 0);
        qreal right = 0;
        for (const QSizeF &size : std::as_const(chipSizes)) {
            if (at.x() > 0 && at.x() + size.width() > rowWidth) {
                at = QPointF(0, at.y() + chipHeight + spacing);
            }
            chipBoxes.append(QRectF(at, size));
            right = std::max(right, at.x() + size.width());
            at.rx() += size.width() + spacing;
        }
        reactions = QSizeF(rowWidth, chipBoxes.isEmpty() ? 0 : at.y() + chipHeight);
    }

    // The outer column: the card row (avatar column and card), then the reactions, on the sender's side.
    const qreal cardRowWidth = avatarWidth + card.width();
    const qreal columnWidth = std::max(cardRowWidth, reactions.height() > 0 ? reactions.width() : 0);
    const qreal columnX = outgoing ? viewWidth - columnWidth - sideMargin : sideMargin;
    const qreal top = 2;
    const qreal cardRowX = columnX + (outgoing ? columnWidth - cardRowWidth : 0);
    const QPointF cardAt(cardRowX + avatarWidth, top);
    layout._card = QRectF(cardAt, card);
    if (avatarWidth > 0) {
        layout._avatar = QRectF(cardRowX, top + card.height() - avatarSize, avatarSize, avatarSize);
    }
    layout._sender = senderBox.translated(cardAt);
    layout._forward = forwardBox.translated(cardAt);
    for (QRectF *box : {&layout._forwardAuthor, &layout._forwardPrefix, &layout._forwardSource, &layout._forwardAvatar}) {
        if (!box->isNull()) {
            box->translate(layout._forward.topLeft());
        }
    }
    layout._reply = replyBox.translated(cardAt);
    if (reply) {
        const qreal textWidth = content - replyTextLeft - replyInset;
        const QPointF textAt = layout._reply.topLeft() + QPointF(replyTextLeft, replyInset);
        layout._replyAuthor = QRectF(textAt, QSizeF(textWidth, std::ceil(lineHeight(replyAuthorFont()))));
        layout._replyAuthorText = fitted(reply->authorLabel(), replyAuthorFont(), replyAuthorWidth, textWidth);
        const qreal excerptLineHeight = lineHeight(replyExcerptFont());
        qreal y = layout._replyAuthor.bottom();
        for (const QString &line : std::as_const(excerptLines)) {
            layout._replyExcerpt.append({QRectF(textAt.x(), y, textWidth, excerptLineHeight), line});
            y += excerptLineHeight;
        }
    }
    layout._middle = middleBox.translated(cardAt);
    if (slots.file) {
        layout._fileCard = layout._fileCard.translated(layout._middle.topLeft());
    } else if (slots.voice) {
        layout._voiceCard = layout._voiceCard.translated(layout._middle.topLeft());
    } else if (slots.picture) {
        layout._picture.box = layout._middle;
        const qreal messageWidth = std::max(0.0, layout._middle.width() - 2 * pictureMessageInset);
        if (!slots.picture->message.isEmpty()) {
            const qreal messageLine = lineHeight(pictureMessageFont());
            const QStringList lines = firstLines(slots.picture->message, pictureMessageFont(), messageWidth, 2);
            qreal y = layout._middle.center().y() - lines.size() * messageLine / 2;
            for (const QString &line : lines) {
                layout._picture.message.append({QRectF(layout._middle.left() + pictureMessageInset, y, messageWidth, messageLine), line});
                y += messageLine;
            }
        }
        if (statusOverPicture) {
            const QSizeF pill(statusRow.width() + 2 * pillPaddingX, statusRow.height() + 2 * pillPaddingY);
            layout._picture.pill = QRectF(layout._middle.bottomRight() - QPointF(pill.width() + pillMargin, pill.height() + pillMargin), pill);
            statusBox = QRectF(layout._picture.pill.topLeft() + QPointF(pillPaddingX, pillPaddingY) - cardAt, statusRow);
            status = statusRow;
        }
    }
    layout._text = textBox.translated(cardAt);
    layout._link = linkBox.translated(cardAt);
    layout._linkCard = layout._linkCard.translated(layout._link.topLeft());
    const QPointF statusAt = statusBox.topLeft() + cardAt;
    layout._statusText = QRectF(QPointF(statusAt.x(), statusAt.y() + (status.height() - statusLabel.height()) / 2),
                                statusLabel);
    if (!mark.isEmpty()) {
        layout._mark = QRectF(QPointF(statusAt.x() + statusLabel.width() + spacing,
                                      statusAt.y() + (status.height() - mark.height()) / 2),
                              mark);
    }
    qreal bottom = top + card.height();
    if (reactions.height() > 0) {
        const QPointF rowAt(outgoing ? columnX + columnWidth - reactions.width() : columnX + avatarWidth,
                            bottom + spacing);
        for (qsizetype i = 0; i < layout._chips.size(); ++i) {
            layout._chips[i].box = chipBoxes.at(i).translated(rowAt);
        }
        if (addChip) {
            layout._addChip = chipBoxes.last().translated(rowAt);
        }
        bottom = rowAt.y() + reactions.height();
    }
    layout._height = bottom + 4 - 2;
    return layout;
}

QRectF BubbleLayout::painted() const
{
    QRectF all = _card;
    for (const Chip &chip : _chips) {
        all |= chip.box;
    }
    if (!_addChip.isEmpty()) {
        all |= _addChip;
    }
    return all;
}

BubbleLayout::Hit BubbleLayout::hitAt(QPointF point, MessageBubbleGestures gestures) const
{
    using enum MessageBubbleGesture::Value;
    if (gestures.testFlag(SenderTap) && _sender.contains(point)) {
        return {Part::Sender};
    }
    if (_forwardAuthorTappable && _forwardAuthor.contains(point)) {
        return {Part::ForwardAuthor};
    }
    if (_forwardSourceTappable && _forwardSource.contains(point)) {
        return {Part::ForwardSource};
    }
    if (gestures.testFlag(ReplyTap) && _reply.contains(point)) {
        return {Part::Reply};
    }
    if (gestures.testFlag(ReactionTap)) {
        for (qsizetype i = 0; i < _chips.size(); ++i) {
            if (_chips.at(i).box.contains(point)) {
                return {Part::Reaction, int(i)};
            }
        }
    }
    if (gestures.testFlag(AddReaction) && _addChip.contains(point)) {
        return {Part::AddReaction};
    }
    if (gestures.testFlag(MediaTap) && _fileCard.card.contains(point)) {
        return {Part::FileCard};
    }
    if (_voiceCard.card.contains(point)) {
        return {Part::VoiceCard};
    }
    if (_link.contains(point)) {
        return {Part::LinkCard};
    }
    if (_picture.box.contains(point)) {
        return {Part::Picture};
    }
    if (_middle.contains(point)) {
        return {Part::Middle};
    }
    if (QRectF(0, 0, _width, _height).contains(point)) {
        return {Part::Row};
    }
    return {};
}
