/*
 * Checks BubbleLayout, which works out where the parts of a message bubble go, without drawing
 * one. A test builds a MessageBubbleData, passes it to BubbleLayout::of() with a view width and
 * the slots for media, file, voice, picture or link, and compares the rectangles and elided texts
 * it gets back. Positions are largely checked against a neighbouring part, so text heights may
 * vary with the font while the gaps stay exact. hitAt() is checked on the same rectangles, by
 * asking which part lies under a point.
 */
#include "BubbleGallery.h"
#include "support/TestRegistry.h"
#include "ui/message/BubbleLayout.h"
#include "ui/message/MessageBubbleData.h"

#include <QFontMetricsF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QTextLine>

#include <cmath>
#include <memory>

namespace {

using Fields = MessageBubbleData::Fields;
using Part = BubbleLayout::Part;
using BubbleGallery::reaction;

// At 400 a card may take 0.75 * 400 = 300 and its content 300 - 2 * 10 = 280; expectations below
// that name no view width of their own rest on this.
constexpr qreal view = 400;
const QString shortText = QStringLiteral("Hello");
const QString sentAt = QStringLiteral("09:41");
const QString longText = QStringLiteral("A line of an ordinary message about the day's plans. ").repeated(4);

MessageForwardHeaderData forwardedFrom(std::optional<int> avatarKind = std::nullopt)
{
    // Author and source are both tappable here, which hitAt() needs to report them. Without an
    // avatar kind the source line starts at the header's left edge; a kind puts an 18 by 18 avatar
    // before it.
    return MessageForwardHeaderData({.authorLabel = QStringLiteral("Boris"),
                                     .prefix = QStringLiteral("Forwarded from"),
                                     .sourceName = QStringLiteral("Team news"),
                                     .sourceAvatarKind = avatarKind,
                                     .authorTappable = true,
                                     .sourceTappable = true});
}

MessageBubbleData groupBubble(MessageBubbleGestures gestures)
{
    // The two reactions are a precondition of aPointReachesThePartUnderIt(), which reads chips 0
    // and 1 with at(). isGroup together with senderName gives the sender line that the same test
    // aims at.
    return MessageBubbleData(Fields{.text = shortText,
                                    .timeLabel = sentAt,
                                    .senderName = QStringLiteral("Anna Petrova"),
                                    .isGroup = true,
                                    .reactions = {reaction("👍", 2, true), reaction("🔥", 1, false)},
                                    .gestures = gestures});
}

BubbleLayout::FileTexts fileTexts(const QString &name, const QString &details)
{
    return {.name = name, .details = details, .status = QStringLiteral("Tap to download")};
}

// A plain page's card: no thumbnail, the site's label beside the badge.
BubbleLayout::LinkContent pageLink()
{
    // aspectRatio, overlayGlyph and backdrop stay at their defaults, and with those the card is
    // expected to take a badge.
    return {.label = QStringLiteral("example.org"), .title = QStringLiteral("A page"), .iconGlyph = QStringLiteral("\ue894")};
}

// Elided texts end in this one character, not in three dots, so endsWith() tells a cut text from a
// whole one as long as the input has no such ending itself.
const QString ellipsis(QChar(0x2026));

} // namespace

// Part and LinkContent travel through QTest columns, which store values by their meta type. The
// macro has to stand at global scope, hence after the anonymous namespace and before the class
// that fetches them.
Q_DECLARE_METATYPE(BubbleLayout::Part)
Q_DECLARE_METATYPE(BubbleLayout::LinkContent)

class TestBubbleLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theCardSitsOnTheSendersSide_data()
    {
        QTest::addColumn<MessageBubbleData>("bubble");
        QTest::addColumn<qreal>("cardLeft");  // -1: not checked
        QTest::addColumn<qreal>("cardRight"); // -1: not checked
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<bool>("wraps");

        // An incoming card is pinned by its left edge, 8 from the view's; its right edge depends
        // on how wide the font makes the text and is left open. Outgoing cards are pinned at the
        // right instead, at 400 - 8 = 392.
        QTest::newRow("incoming") << MessageBubbleData(Fields{.text = shortText, .timeLabel = sentAt}) << 8.0 << -1.0 << 10.0 << false;
        QTest::newRow("outgoing") << MessageBubbleData(Fields{.text = shortText, .timeLabel = sentAt, .isOutgoing = true}) << -1.0
                                  << view - 8 << 10.0 << false;
        // The avatar is 36 wide and followed by a gap of 8, so the card moves from 8 to 52. The
        // next row shows that an outgoing bubble in a group keeps no such column.
        QTest::newRow("group incoming: avatar column")
            << MessageBubbleData(Fields{.text = shortText, .timeLabel = sentAt, .senderName = QStringLiteral("Anna"), .isGroup = true})
            << 8.0 + 44 << -1.0 << 10.0 << false;
        QTest::newRow("group outgoing: no avatar")
            << MessageBubbleData(Fields{.text = shortText, .timeLabel = sentAt, .isOutgoing = true, .isGroup = true}) << -1.0 << view - 8
            << 10.0 << false;
        // The one row that pins both edges: the card reaches its full 300, from 8 to 308.
        QTest::newRow("long text wraps at three quarters")
            << MessageBubbleData(Fields{.text = longText, .timeLabel = sentAt}) << 8.0 << 8.0 + 0.75 * view << 10.0 << true;
        // An image without text is media only: its content may go right to the card's edge, and no
        // status text is laid out.
        QTest::newRow("image without text: no padding")
            << MessageBubbleData(Fields{.isImage = true, .mediaRef = QStringLiteral("img")}) << 8.0 << -1.0 << 0.0
            << false;
    }
    void theCardSitsOnTheSendersSide()
    {
        QFETCH(MessageBubbleData, bubble);
        QFETCH(qreal, cardLeft);
        QFETCH(qreal, cardRight);
        QFETCH(qreal, padding);
        QFETCH(bool, wraps);
        const auto layout = BubbleLayout::of(bubble, view, {});
        const QRectF card = layout.card();
        if (cardLeft >= 0) {
            QCOMPARE(card.left(), cardLeft);
        }
        if (cardRight >= 0) {
            QCOMPARE(card.right(), cardRight);
        }
        QCOMPARE(layout.padding(), padding);
        QVERIFY(card.width() <= 0.75 * view);
        // A margin of 2 above and below the card makes up the row's height. The row ends at the
        // card because no bubble here has reactions, whose chips would follow below.
        QCOMPARE(card.top(), 2.0);
        QCOMPARE(layout.height(), card.bottom() + 2);
        if (bubble.showsText()) {
            QCOMPARE(layout.text().left(), card.left() + padding);
            QVERIFY(layout.text().top() >= card.top() + padding);
            // Wrapping shows in two ways that have to agree: more than one line, and a text box
            // grown to the full content width.
            QCOMPARE(layout.textLayout()->lineCount() > 1, wraps);
            QCOMPARE(qFuzzyCompare(layout.text().width(), layout.maxContentWidth()), wraps);
        }
        if (!bubble.isMediaOnly()) {
            // The status row ends the card at its bottom right.
            const QRectF status = layout.statusText() | layout.mark();
            // status joins the time label and the delivery mark. QRectF's | skips a null
            // rectangle, so without a mark the label alone has to reach the right edge. The bottom
            // edge is compared with a tolerance of 2.
            QCOMPARE(status.right(), card.right() - padding);
            QVERIFY(qAbs(status.bottom() - (card.bottom() - padding)) < 2);
            QVERIFY(status.top() >= layout.text().bottom() + 4);
        } else {
            QVERIFY(layout.statusText().isEmpty());
        }
    }

    void thePartsGoInOrder()
    {
        // A bubble that fills the whole stack: sender, forward header, reply, media, text, link
        // card and status, from top to bottom. The checks chain the top of a part to the bottom of
        // the one before it, plus 4, so the first one that fails points at the part that moved.
        const auto bubble = MessageBubbleData(Fields{.text = QStringLiteral("see https://example.org"),
                                                     .timeLabel = sentAt,
                                                     .replyPreview = MessageReplyPreviewData({.excerpt = shortText}),
                                                     .linkPreviewsEnabled = true,
                                                     .senderName = QStringLiteral("Anna"),
                                                     .isGroup = true,
                                                     .forwardHeader = forwardedFrom()});
        const auto layout = BubbleLayout::of(bubble, view, {.middle = QSizeF(200, 50), .link = pageLink()});
        const QRectF card = layout.card();
        QCOMPARE(layout.forward().topLeft(), QPointF(card.left() + 10, layout.sender().bottom() + 4));
        // The drawn reply header sits between the forward header and the media, as wide as the content.
        QCOMPARE(layout.reply().top(), layout.forward().bottom() + 4);
        QCOMPARE(layout.reply().left(), card.left() + 10);
        QCOMPARE(layout.reply().width(), layout.contentWidth());
        QCOMPARE(layout.middle(), QRectF(card.left() + 10, layout.reply().bottom() + 4, 200, 50));
        QCOMPARE(layout.text().top(), layout.middle().bottom() + 4);
        // The link card is 260 wide at this view and the widest part here, so it sets the content
        // width checked below; the media slot keeps its own 200. The height is read back from the
        // card because it depends on fonts.
        QCOMPARE(layout.link(), QRectF(card.left() + 10, layout.text().bottom() + 4, 260, layout.linkCard().card.height()));
        QCOMPARE(layout.linkCard().card, layout.link());
        QVERIFY(layout.statusText().top() >= layout.link().bottom() + 4);
        QCOMPARE(layout.contentWidth(), 260.0);
        // Level with the card's bottom edge, not its top, so in a tall bubble the avatar stands
        // next to the last lines.
        QCOMPARE(layout.avatar(), QRectF(8, card.bottom() - 36, 36, 36));
        // The card is as wide as its widest part: the slot's width counts.
        const auto wide = BubbleLayout::of(MessageBubbleData(Fields{.text = shortText, .timeLabel = sentAt}), view, {.middle = QSizeF(250, 40)});
        QCOMPARE(wide.contentWidth(), 250.0);
        // A slot's width counts up to the limit: 250 is below 280 and sets the content width, 900
        // is cut to 280.
        const auto tooWide = BubbleLayout::of(MessageBubbleData(Fields{.text = shortText, .timeLabel = sentAt}), view, {.middle = QSizeF(900, 40)});
        QCOMPARE(tooWide.contentWidth(), tooWide.maxContentWidth());
    }

    void reactionChipsFlowBelowTheCard_data()
    {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<int>("reactions");
        QTest::addColumn<bool>("addChip");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("incoming two") << false << 2 << false << false;
        QTest::newRow("outgoing two and +") << true << 2 << true << false;
        QTest::newRow("only +") << false << 0 << true << false;
        QTest::newRow("many wrap") << false << 24 << true << true;
    }
    void reactionChipsFlowBelowTheCard()
    {
        QFETCH(bool, outgoing);
        QFETCH(int, reactions);
        QFETCH(bool, addChip);
        QFETCH(bool, wraps);
        // Counts from 100 on give the chips three-digit labels, so 24 of them need more than one
        // line. i == 0 marks one chip as the reader's own, which the last check looks for.
        Fields fields{.text = shortText, .isOutgoing = outgoing};
        for (int i = 0; i < reactions; ++i) {
            fields.reactions.append(reaction("👍", 100 + i, i == 0));
        }
        if (addChip) {
            fields.gestures = MessageBubbleGesture::AddReaction;
        }
        const auto layout = BubbleLayout::of(MessageBubbleData(std::move(fields)), view, {});
        QCOMPARE(layout.chips().size(), reactions);
        QCOMPARE(layout.addChip().isEmpty(), !addChip);
        // The + chip goes last, after the reactions, so first() and last() below are the two ends
        // of the whole flow. They need a list that is not empty: a data row has to ask for at
        // least one reaction or the + chip.
        QList<QRectF> boxes;
        for (const auto &chip : layout.chips()) {
            boxes.append(chip.box);
        }
        if (addChip) {
            boxes.append(layout.addChip());
        }
        const QRectF card = layout.card();
        QCOMPARE(boxes.first().top(), card.bottom() + 4);
        QCOMPARE(boxes.first().height(), 26.0);
        // One entry per line of chips: equal tops fall together, so more than one entry means that
        // the chips wrapped.
        QSet<qreal> tops;
        qreal left = view;
        qreal right = 0;
        for (const QRectF &box : std::as_const(boxes)) {
            tops.insert(box.top());
            left = std::min(left, box.left());
            right = std::max(right, box.right());
            QVERIFY(box.right() <= view - 8);
        }
        QCOMPARE(tops.size() > 1, wraps);
        // With chips the row ends below them instead of below the card, again with a margin of 2.
        QCOMPARE(layout.height(), boxes.last().bottom() + 2);
        // The chips keep to the sender's side: incoming ones start at the card's left edge,
        // outgoing ones may not go past its right edge.
        if (outgoing) {
            QVERIFY(right <= card.right());
        } else {
            QCOMPARE(left, card.left());
        }
        QVERIFY(layout.chips().isEmpty() || layout.chips().first().isSelected);
    }

    void aPointReachesThePartUnderIt_data()
    {
        QTest::addColumn<int>("gestures");
        QTest::addColumn<QString>("where");
        QTest::addColumn<Part>("part");
        QTest::addColumn<int>("reaction");
        QTest::addColumn<QString>("kind");

        // Tap and MediaTap are left out, so a row adds MediaTap itself when it wants the file card
        // to answer; with all alone the same point is reported as the plain Middle.
        const int all = int(MessageBubbleGesture::SenderTap | MessageBubbleGesture::ReactionTap
                            | MessageBubbleGesture::AddReaction | MessageBubbleGesture::ReplyTap
                            | MessageBubbleGesture::LongPress);
        QTest::newRow("sender name") << all << "sender" << Part::Sender << -1 << QString();
        // A part whose gesture is not enabled falls back to Row, as if the bubble had been hit
        // beside it; the rows without a reaction tap or a reply tap follow the same rule.
        QTest::newRow("sender name, no sender tap") << int(MessageBubbleGesture::LongPress) << "sender" << Part::Row << -1 << QString();
        QTest::newRow("first chip") << all << "chip0" << Part::Reaction << 0 << QString();
        QTest::newRow("second chip") << all << "chip1" << Part::Reaction << 1 << QString();
        QTest::newRow("chip, no reaction tap") << int(MessageBubbleGesture::Tap) << "chip1" << Part::Row << -1 << QString();
        QTest::newRow("+ chip") << all << "add" << Part::AddReaction << -1 << QString();
        QTest::newRow("text") << all << "text" << Part::Row << -1 << QString();
        QTest::newRow("empty side of the row") << all << "side" << Part::Row << -1 << QString();
        QTest::newRow("link card") << all << "link" << Part::LinkCard << -1 << QString();
        QTest::newRow("media block") << all << "middle" << Part::Middle << -1 << QString();
        QTest::newRow("forward author") << all << "forwardAuthor" << Part::ForwardAuthor << -1 << QString();
        QTest::newRow("forward source") << all << "forwardSource" << Part::ForwardSource << -1 << QString();
        // No gesture is needed here: the header's own tappable flags decide. The voice player
        // answers without gestures as well.
        QTest::newRow("forward author, no gestures") << 0 << "forwardAuthor" << Part::ForwardAuthor << -1 << QString();
        QTest::newRow("forward prefix") << all << "forwardPrefix" << Part::Row << -1 << QString();
        QTest::newRow("reply header") << all << "reply" << Part::Reply << -1 << QString();
        QTest::newRow("reply header, no reply tap") << int(MessageBubbleGesture::Tap) << "reply" << Part::Row << -1 << QString();
        QTest::newRow("below the row") << all << "below" << Part::Nothing << -1 << QString();
        QTest::newRow("file card") << int(MessageBubbleGesture::MediaTap) << "file" << Part::FileCard << -1 << "file";
        // Adding the flag equals joining it in, because all doesn't contain MediaTap.
        QTest::newRow("file card's icon") << all + int(MessageBubbleGesture::MediaTap) << "fileIcon" << Part::FileCard << -1 << "file";
        QTest::newRow("file card, no media tap") << all << "file" << Part::Middle << -1 << "file";
        QTest::newRow("beside a file card") << int(MessageBubbleGesture::MediaTap) << "status" << Part::Row << -1 << "file";
        QTest::newRow("voice player") << all << "voice" << Part::VoiceCard << -1 << "voice";
        QTest::newRow("voice player, no gestures") << 0 << "voice" << Part::VoiceCard << -1 << "voice";
        QTest::newRow("beside a voice player") << all << "status" << Part::Row << -1 << "voice";
    }
    void aPointReachesThePartUnderIt()
    {
        QFETCH(int, gestures);
        QFETCH(QString, where);
        QFETCH(Part, part);
        QFETCH(int, reaction);
        QFETCH(QString, kind);
        // The gestures go into the bubble, where AddReaction decides whether there is a + chip,
        // and again into hitAt(), which decides what may answer. Different sets in the two places
        // would test a state in which a chip and its tap disagree.
        Fields fields = groupBubble(MessageBubbleGestures(gestures)).fields();
        // These slots serve the rows without a kind. Voice and file replace the whole struct, so
        // the media block and the link card go away with them, and middle becomes the box of the
        // player or the file card.
        BubbleLayout::Slots slots{.middle = QSizeF(120, 40), .link = pageLink()};
        if (kind == QStringLiteral("voice")) {
            fields.isVoice = true;
            fields.mediaRef = QStringLiteral("voice");
            slots = {.voice = BubbleLayout::VoiceState{.title = QStringLiteral("Voice message"), .label = QStringLiteral("0:07")}};
        } else if (kind == QStringLiteral("file")) {
            fields.isFile = true;
            fields.text = QStringLiteral("report.pdf");
            slots = {.file = fileTexts(QStringLiteral("report.pdf"), QStringLiteral("PDF · 2 KB"))};
        } else {
            fields.text = QStringLiteral("https://example.org/a");
            fields.linkPreviewsEnabled = true;
            fields.replyPreview = MessageReplyPreviewData({.authorLabel = QStringLiteral("Oleg"), .excerpt = shortText});
            fields.forwardHeader = forwardedFrom();
        }
        const auto layout = BubbleLayout::of(MessageBubbleData(std::move(fields)), view, slots);
        // The table is filled for all names before the row's one is looked up, so parts that this
        // bubble lacks are evaluated too. An empty rectangle still has a centre; the chips are
        // read with at() and rely on the two reactions. The side point at x 380 lies beyond the
        // card, which ends at 52 + 300 = 352 at most.
        const QHash<QString, QPointF> points{
            {QStringLiteral("sender"), layout.sender().center()},
            {QStringLiteral("chip0"), layout.chips().at(0).box.center()},
            {QStringLiteral("chip1"), layout.chips().at(1).box.center()},
            {QStringLiteral("add"), layout.addChip().isEmpty() ? QPointF(-1, -1) : layout.addChip().center()},
            {QStringLiteral("text"), layout.text().center()},
            {QStringLiteral("side"), QPointF(view - 20, layout.card().center().y())},
            {QStringLiteral("link"), layout.link().center()},
            {QStringLiteral("middle"), layout.middle().center()},
            {QStringLiteral("forwardAuthor"), layout.forwardAuthor().center()},
            {QStringLiteral("forwardSource"), layout.forwardSource().center()},
            {QStringLiteral("forwardPrefix"), layout.forwardPrefix().center()},
            {QStringLiteral("reply"), layout.reply().center()},
            {QStringLiteral("below"), QPointF(100, layout.height() + 5)},
            {QStringLiteral("file"), layout.fileCard().card.center()},
            {QStringLiteral("fileIcon"), layout.fileCard().icon.center()},
            {QStringLiteral("voice"), layout.voiceCard().title.first.center()},
            {QStringLiteral("status"), layout.statusText().center()},
        };
        const auto hit = layout.hitAt(points.value(where), MessageBubbleGestures(gestures));
        QCOMPARE(hit.part, part);
        // -1 unless a chip was hit; then it is the chip's index in the order of the reactions.
        QCOMPARE(hit.reaction, reaction);
    }

    void theReplyHeaderShowsTheAuthorAndAtMostTwoLines_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("authorElided");
        QTest::addColumn<bool>("lastElided");
        QTest::newRow("short") << "Oleg" << "See you" << 1 << false << false;
        QTest::newRow("empty excerpt keeps a line") << "Me" << "" << 1 << false << false;
        QTest::newRow("long excerpt: two lines, the second elided") << "Oleg" << longText << 2 << false << true;
        // An excerpt that fills one line and part of the next. Its fit depends on the font: a much
        // wider one would push it to a third line, and the second would be elided.
        QTest::newRow("an excerpt of two lines: the second whole")
            << "Oleg" << "A line of an ordinary message about the day's plans, wrapped once." << 2 << false << false;
        QTest::newRow("long author elided") << QStringLiteral("Anna ").repeated(40) << "See you" << 1 << true << false;
    }
    void theReplyHeaderShowsTheAuthorAndAtMostTwoLines()
    {
        QFETCH(QString, author);
        QFETCH(QString, excerpt);
        QFETCH(int, lines);
        QFETCH(bool, authorElided);
        QFETCH(bool, lastElided);
        const auto layout = BubbleLayout::of(
            MessageBubbleData(Fields{.text = shortText,
                                     .timeLabel = sentAt,
                                     .replyPreview = MessageReplyPreviewData({.authorLabel = author, .excerpt = excerpt})}),
            view, {});
        const QRectF reply = layout.reply();
        // Comes before the uses of first() and last(): a mismatch returns from the test, so an
        // empty list is not indexed.
        QCOMPARE(layout.replyExcerpt().size(), lines);
        QCOMPARE(layout.replyAuthorText() != author, authorElided);
        QCOMPARE(layout.replyExcerpt().last().second.endsWith(QChar(0x2026)), lastElided);
        // The texts sit right of the accent bar, inside the box, one under the other.
        QCOMPARE(layout.replyAuthor().left(), reply.left() + 12);
        QCOMPARE(layout.replyAuthor().top(), reply.top() + 4);
        QCOMPARE(layout.replyExcerpt().first().first.top(), layout.replyAuthor().bottom());
        QVERIFY(qAbs(layout.replyExcerpt().last().first.bottom() + 4 - reply.bottom()) < 1);
        QVERIFY(layout.replyAuthor().right() <= reply.right());
        QCOMPARE(layout.text().top(), reply.bottom() + 4);
        const QFontMetricsF metrics(BubbleLayout::replyExcerptFont());
        // The lines have to fit their boxes when measured again in the excerpt's own font; 0.5
        // leaves room for rounding.
        for (const auto &[box, line] : layout.replyExcerpt()) {
            QVERIFY(metrics.horizontalAdvance(line) <= box.width() + 0.5);
        }
    }

    void theForwardHeaderStacksItsLines_data()
    {
        QTest::addColumn<MessageForwardHeaderData>("header");
        QTest::addColumn<bool>("author");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<bool>("authorElided");
        QTest::addColumn<bool>("authorTaps");
        QTest::addColumn<bool>("sourceTaps");

        using Header = MessageForwardHeaderData;
        QTest::newRow("author, prefix and source") << forwardedFrom() << true << true << true << false << false << true << true;
        QTest::newRow("source's avatar before its name") << forwardedFrom(1) << true << true << true << true << false << true << true;
        QTest::newRow("author only") << Header({.authorLabel = QStringLiteral("Boris")}) << true << false << false << false << false
                                     << false << false;
        // The prefix introduces the source line, so without a source it is dropped. The other way
        // round, a source does stand without a prefix, as the next row shows.
        QTest::newRow("no prefix without a source")
            << Header({.authorLabel = QStringLiteral("Boris"), .prefix = QStringLiteral("Forwarded from")}) << true << false << false
            << false << false << false << false;
        QTest::newRow("source without prefix") << Header({.sourceName = QStringLiteral("Forwarded"), .sourceTappable = true}) << false
                                               << false << true << false << false << false << true;
        QTest::newRow("long author elided")
            << Header({.authorLabel = QStringLiteral("Boris ").repeated(40), .authorTappable = true}) << true << false << false
            << false << true << true << false;
    }
    void theForwardHeaderStacksItsLines()
    {
        QFETCH(MessageForwardHeaderData, header);
        QFETCH(bool, author);
        QFETCH(bool, prefix);
        QFETCH(bool, source);
        QFETCH(bool, avatar);
        QFETCH(bool, authorElided);
        QFETCH(bool, authorTaps);
        QFETCH(bool, sourceTaps);
        const auto layout = BubbleLayout::of(
            MessageBubbleData(Fields{.text = shortText, .timeLabel = sentAt, .forwardHeader = header}), view, {});
        const QRectF forward = layout.forward();
        QCOMPARE(forward.top(), layout.card().top() + 10);
        QCOMPARE(layout.text().top(), forward.bottom() + 4);
        QCOMPARE(!layout.forwardAuthor().isEmpty(), author);
        QCOMPARE(layout.forwardPrefixLayout() != nullptr, prefix);
        QCOMPARE(!layout.forwardSource().isEmpty(), source);
        QCOMPARE(!layout.forwardAvatar().isEmpty(), avatar);
        QCOMPARE(layout.forwardAuthorText() != header.authorLabelText(), authorElided);
        // The lines follow one another 2 px apart, inside the header and no wider than the content.
        qreal below = forward.top();
        // Walks the three possible lines from top to bottom and skips the empty ones. below holds
        // the end of the last line seen: the first visible line stands at the header's top, a
        // later one 2 under below, whichever lines are missing in between.
        for (const QRectF &line : {layout.forwardAuthor(), layout.forwardPrefix(), layout.forwardSource()}) {
            if (line.isEmpty()) {
                continue;
            }
            QVERIFY(line.top() == forward.top() || qAbs(line.top() - below - 2) < 0.01);
            QVERIFY(forward.contains(line));
            below = line.bottom();
        }
        // The 18 high avatar may reach lower than the name next to it, so the header ends at the
        // lower of the two. Without an avatar the empty rectangle's bottom is 0 and does not
        // count, as the header starts at 2 + 10 = 12.
        QCOMPARE(std::max(below, layout.forwardAvatar().bottom()), forward.bottom());
        QVERIFY(forward.width() <= layout.maxContentWidth());
        if (avatar) {
            QCOMPARE(layout.forwardAvatar().size(), QSizeF(18, 18));
            QCOMPARE(layout.forwardSource().left(), layout.forwardAvatar().right() + 6);
            // The avatar centred on the row, the name at its top, as in a Row of the two.
            QVERIFY(qAbs(layout.forwardAvatar().center().y() - layout.forwardSource().center().y()) <= 1);
        } else if (source) {
            QCOMPARE(layout.forwardSource().left(), forward.left());
        }
        // With no gestures passed, the answer depends on the header's tappable flags alone. A line
        // that is not tappable falls through to Row.
        const auto hit = [&layout](QRectF box) { return layout.hitAt(box.center(), {}).part; };
        if (author) {
            QCOMPARE(hit(layout.forwardAuthor()), authorTaps ? Part::ForwardAuthor : Part::Row);
        }
        if (source) {
            QCOMPARE(hit(layout.forwardSource()), sourceTaps ? Part::ForwardSource : Part::Row);
        }
    }

    void aLaterLayoutReusesTheTextOnlyWhileItIsTheSame_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("viewWidth");
        QTest::addColumn<bool>("reused");
        // Text and width both equal those of the first layout; just the media slot is new.
        QTest::newRow("only a part's size arrived") << longText << view << true;
        // At 300 the content limit is 205 instead of 280, so the line breaks of the first layout
        // no longer hold.
        QTest::newRow("another width") << longText << 300.0 << false;
        QTest::newRow("another text") << longText + shortText << view << false;
    }

    void aLaterLayoutReusesTheTextOnlyWhileItIsTheSame()
    {
        QFETCH(QString, text);
        QFETCH(qreal, viewWidth);
        QFETCH(bool, reused);
        // The predecessor: longText at 400, without slots. later gets a pointer to it, so it has
        // to be kept in a variable that outlives that call.
        const auto first = BubbleLayout::of(MessageBubbleData(Fields{.text = longText, .timeLabel = sentAt}), view, {});
        const auto bubble = MessageBubbleData(Fields{.text = text, .timeLabel = sentAt});
        const BubbleLayout::Slots slots{.middle = QSizeF(200, 50)};
        const auto later = BubbleLayout::of(bubble, viewWidth, slots, &first);
        // The same input without a predecessor, as the yardstick: reuse may save work but must not
        // change a position or a size.
        const auto fresh = BubbleLayout::of(bubble, viewWidth, slots);
        // Compares addresses, so equal means that the very same QTextLayout object is shared, not
        // just one with the same lines.
        QCOMPARE(later.textLayout() == first.textLayout(), reused);
        // Either way the text is where and as large as a layout of its own puts it.
        QCOMPARE(later.text(), fresh.text());
        QCOMPARE(later.textLayout()->lineCount(), fresh.textLayout()->lineCount());
        QCOMPARE(later.textLayout()->text(), fresh.textLayout()->text());
        QCOMPARE(later.height(), fresh.height());
    }

    void theFileCardStacksItsTextsInTheMediaPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("details");
        QTest::addColumn<qreal>("viewWidth");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("nameLines");
        QTest::addColumn<bool>("elided");
        const QString longName = QStringLiteral("quarterly-report-of-the-northern-division-final-version-2.pdf");
        // 168 is the least width. The upper bound is 0.72 of the view, but no more than 300: 0.72
        // * 300 = 216, while 0.72 * 600 = 432 is cut to 300. The long name needs more than either,
        // so it takes two lines and is elided on the second.
        QTest::newRow("short name: the narrowest card") << QStringLiteral("a.pdf") << QStringLiteral("PDF · 1 KB") << view << 168.0 << 1 << false;
        QTest::newRow("no details") << QStringLiteral("a.pdf") << QString() << view << 168.0 << 1 << false;
        QTest::newRow("long name, narrow view: 0.72 of it") << longName << QStringLiteral("PDF · 1 KB") << 300.0 << 216.0 << 2 << true;
        QTest::newRow("long name, wide view: at most 300") << longName << QStringLiteral("PDF · 1 KB") << 600.0 << 300.0 << 2 << true;
    }

    void theFileCardStacksItsTextsInTheMediaPlace()
    {
        QFETCH(QString, name);
        QFETCH(QString, details);
        QFETCH(qreal, viewWidth);
        QFETCH(qreal, width);
        QFETCH(int, nameLines);
        QFETCH(bool, elided);
        const auto bubble = MessageBubbleData(Fields{.text = name, .timeLabel = sentAt, .isFile = true});
        // A short status, so that the name and details decide the width.
        const auto layout = BubbleLayout::of(bubble, viewWidth, {.file = BubbleLayout::FileTexts{name, details, QStringLiteral("Open")}});
        const BubbleLayout::FileCard &card = layout.fileCard();
        // The card takes the media block's place, above the status; the bubble shows no text of its own.
        QCOMPARE(card.card, layout.middle());
        QCOMPARE(card.card.top(), layout.card().top() + 10);
        QVERIFY(!layout.textLayout());
        QVERIFY(layout.statusText().top() >= card.card.bottom() + 4);
        QCOMPARE(card.card.width(), width);
        QCOMPARE(card.icon, QRectF(card.card.topLeft(), QSizeF(44, 44)));
        // The texts start after the icon and its gap, 2 apart.
        QCOMPARE(card.name.size(), nameLines);
        QCOMPARE(card.name.first().first.left(), card.card.left() + 54);
        QCOMPARE(card.name.first().first.top(), card.card.top());
        QCOMPARE(card.name.last().second.endsWith(QChar(0x2026)), elided);
        // The name lines are stacked at the font's exact height and the block is rounded up once,
        // as a whole. Rounding up a single line and doubling it could give a pixel more for two
        // lines, and the details would then be expected too low.
        const qreal nameBottom = card.card.top() + std::ceil(nameLines * QFontMetricsF(BubbleLayout::fileNameFont()).height());
        // Without details the status moves up to their place, so there is one gap of 2 and not
        // two.
        const qreal statusTop = details.isEmpty() ? nameBottom + 2 : card.details.first.bottom() + 2;
        if (!details.isEmpty()) {
            QCOMPARE(card.details.first.top(), nameBottom + 2);
            QCOMPARE(card.details.second, details);
        } else {
            QVERIFY(card.details.second.isEmpty());
        }
        QCOMPARE(card.status.first.top(), statusTop);
        QCOMPARE(card.status.second, QStringLiteral("Open"));
        // A short stack of texts leaves the card as high as the icon, 44; a taller one sets the
        // height itself.
        QCOMPARE(card.card.height(), std::max(44.0, card.status.first.bottom() - card.card.top()));
        for (const auto &[box, line] : card.name) {
            QVERIFY(box.right() <= card.card.right());
        }
    }

    void aPictureFillsTheMediaPlaceWithItsWordsAndStatusPill_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("overPicture");
        QTest::addColumn<int>("deliveryLines");
        QTest::newRow("loaded, no caption: the status on the pill") << QString() << QString() << true << 0;
        QTest::newRow("loaded, caption: the status in the card") << QStringLiteral("Our office") << QString() << false << 0;
        QTest::newRow("tap to download, centred") << QString() << QStringLiteral("Tap to download") << false << 1;
        QTest::newRow("a long failure wraps on two lines")
            << QString() << QStringLiteral("Не удалось загрузить изображение, попробуйте позже.") << false << 2;
    }

    void aPictureFillsTheMediaPlaceWithItsWordsAndStatusPill()
    {
        QFETCH(QString, caption);
        QFETCH(QString, message);
        QFETCH(bool, overPicture);
        QFETCH(int, deliveryLines);
        // Outgoing and read, so that there is a delivery mark next to the time; the pill checks on
        // mark() need one.
        const auto bubble = MessageBubbleData(Fields{.text = caption, .timeLabel = sentAt, .isOutgoing = true,
                                                     .isImage = true, .mediaRef = QStringLiteral("img"), .isReadByPeer = true});
        const QSizeF box(200, 250);
        // The picture state brings the size of its box, and the layout takes it as it is: 200 is
        // within the 280 allowed.
        const auto layout = BubbleLayout::of(bubble, view, {.picture = BubbleLayout::PictureState{box, message, overPicture}});
        const BubbleLayout::PictureBox &picture = layout.picture();
        QCOMPARE(picture.box, layout.middle());
        QCOMPARE(picture.box.size(), box);
        // The picture answers without a gesture being enabled, like the voice player.
        QVERIFY(layout.hitAt(picture.box.center(), {}).part == Part::Picture);
        // The words are centred in the box, 8 from its sides.
        QCOMPARE(picture.message.size(), deliveryLines);
        for (const auto &[line, text] : picture.message) {
            QCOMPARE(line.left(), picture.box.left() + 8);
            QCOMPARE(line.width(), box.width() - 16);
            QVERIFY(!text.isEmpty());
        }
        if (deliveryLines > 0) {
            const qreal middle = (picture.message.first().first.top() + picture.message.last().first.bottom()) / 2;
            QVERIFY(std::abs(middle - picture.box.center().y()) < 0.5);
        }
        // Over the picture the status and its mark stand on a pill 8 from the bottom-right corner.
        QCOMPARE(!picture.pill.isNull(), overPicture);
        if (overPicture) {
            QCOMPARE(picture.pill.bottomRight(), picture.box.bottomRight() - QPointF(8, 8));
            QVERIFY(picture.pill.contains(layout.statusText()));
            QVERIFY(picture.pill.contains(layout.mark()));
            QCOMPARE(picture.pill.right() - layout.mark().right(), 6.0);
        } else if (caption.isEmpty()) {
            // Without text and until the picture shows, the bubble has no status of its own.
            QVERIFY(layout.mark().isNull());
        } else {
            QVERIFY(layout.statusText().top() > layout.text().bottom());
        }
    }

    void theVoicePlayerSitsInTheMediaPlace_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<qreal>("viewWidth");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("isPlaying");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<bool>("elided");
        const QString longTitle = QStringLiteral("A voice message with a long title that does not fit");
        const QString play = QStringLiteral("\ue037");
        // 156 is the least width. Above it 0.72 of the view counts, up to 240: 0.72 * 300 = 216,
        // while 0.72 * 600 = 432 is cut.
        QTest::newRow("short texts: the narrowest") << QStringLiteral("Voice") << view << 156.0 << false << false << 0.0 << play << false;
        QTest::newRow("long title, narrow view: 0.72 of it") << longTitle << 300.0 << 216.0 << false << false << 0.0 << play << true;
        QTest::newRow("long title, wide view: at most 240") << longTitle << 600.0 << 240.0 << false << false << 0.0 << play << true;
        QTest::newRow("playing, half way") << QStringLiteral("Voice") << view << 156.0 << true << false << 0.5 << QStringLiteral("\ue034") << false;
        QTest::newRow("loading: no glyph") << QStringLiteral("Voice") << view << 156.0 << false << true << 0.0 << QString() << false;
        // A position past the end is capped: 1.5 must come out as a played share of 1.0.
        QTest::newRow("progress past the end") << QStringLiteral("Voice") << view << 156.0 << false << false << 1.5 << play << false;
    }

    void theVoicePlayerSitsInTheMediaPlace()
    {
        QFETCH(QString, title);
        QFETCH(qreal, viewWidth);
        QFETCH(qreal, width);
        QFETCH(bool, isPlaying);
        QFETCH(bool, isLoading);
        QFETCH(qreal, progress);
        QFETCH(QString, glyph);
        QFETCH(bool, elided);
        const auto bubble = MessageBubbleData(Fields{.timeLabel = sentAt, .isVoice = true, .mediaRef = QStringLiteral("voice")});
        const BubbleLayout::VoiceState state{.title = title, .label = QStringLiteral("0:07"), .progress = progress,
                                             .isPlaying = isPlaying, .isLoading = isLoading};
        const auto layout = BubbleLayout::of(bubble, viewWidth, {.voice = state});
        const BubbleLayout::VoiceCard &card = layout.voiceCard();
        QCOMPARE(card.card, layout.middle());
        QCOMPARE(card.card.top(), layout.card().top() + 10);
        QVERIFY(layout.statusText().top() >= card.card.bottom() + 4);
        // The height is fixed at 52, which puts the centred 40 high button 6 below the top.
        QCOMPARE(card.card.size(), QSizeF(width, 52));
        QCOMPARE(card.button, QRectF(card.card.left(), card.card.top() + 6, 40, 40));
        QCOMPARE(card.glyph, glyph);
        // Title, track and label stack 4 apart after the button, centred in the card's height.
        QCOMPARE(card.title.first.left(), card.card.left() + 50);
        QCOMPARE(card.title.first.width(), width - 50);
        QCOMPARE(card.title.second.endsWith(QChar(0x2026)), elided);
        QCOMPARE(card.track, QRectF(card.card.left() + 50, card.title.first.bottom() + 4, width - 50, 3));
        QCOMPARE(card.label.first.top(), card.track.bottom() + 4);
        QCOMPARE(card.label.second, QStringLiteral("0:07"));
        QCOMPARE(card.title.first.top() - card.card.top(), card.card.bottom() - card.label.first.bottom());
        QCOMPARE(card.played, std::min(progress, 1.0));
    }

    void theLinkCardStacksItsPartsBelowTheText_data()
    {
        using Backdrop = BubbleLayout::LinkBackdrop;
        QTest::addColumn<BubbleLayout::LinkContent>("content");
        QTest::addColumn<qreal>("viewWidth");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("badgeRadius"); // 0: a thumbnail instead of the badge
        QTest::addColumn<int>("titleLines");
        QTest::addColumn<bool>("titleElided");
        QTest::addColumn<int>("descriptionLines");
        QTest::addColumn<bool>("descriptionElided");

        const QString longTitle = QStringLiteral("A long title about the many ways a chat can feel fast or slow ").repeated(3);
        const QString longDescription = QStringLiteral("What makes a messenger feel quick when the network is not. ").repeated(4);
        // The base for the thumbnail rows. A card 260 wide leaves 260 - 12 = 248 for the
        // thumbnail, and at 16:9 that is 139.5 high.
        const BubbleLayout::LinkContent service{.label = QStringLiteral("YouTube"),
                                                .title = QStringLiteral("youtube.com"),
                                                .iconGlyph = QStringLiteral("\ue038"),
                                                .overlayGlyph = QStringLiteral("\ue038"),
                                                .aspectRatio = 16.0 / 9,
                                                .backdrop = Backdrop::Gradient};
        // Takes the content by value and returns the changed copy, so service stays as it is for
        // the rows that follow. change is a generic parameter because the callers pass different
        // lambdas.
        const auto with = [](BubbleLayout::LinkContent content, auto change) {
            change(content);
            return content;
        };
        QTest::newRow("drawn thumbnail: pill, glyph, title") << service << view << 260.0 << 0.0 << 1 << false << 0 << false;
        // hasPicture gives the picture the thumbnail's rectangle, and Plain switches the gradient
        // off. The label pill and the overlay glyph are still expected.
        QTest::newRow("a picture goes over the thumbnail")
            << with(service, [](auto &c) { c.hasPicture = true; c.backdrop = Backdrop::Plain; })
            << view << 260.0 << 0.0 << 1 << false << 0 << false;
        // The title may take three lines when it stands alone, and two once there is a
        // description, which then gets up to three itself.
        QTest::newRow("thumbnail, long title alone: three lines, elided")
            << with(service, [&](auto &c) { c.title = longTitle; }) << view << 260.0 << 0.0 << 3 << true << 0 << false;
        QTest::newRow("thumbnail, long title and description: two lines each way up to three")
            << with(service, [&](auto &c) { c.title = longTitle; c.description = longDescription; }) << view << 260.0 << 0.0
            << 2 << true << 3 << true;
        QTest::newRow("no thumbnail: badge and label") << pageLink() << view << 260.0 << 8.0 << 1 << false << 0 << false;
        QTest::newRow("no thumbnail, short description")
            << with(pageLink(), [](auto &c) { c.description = QStringLiteral("A short one."); }) << view << 260.0 << 8.0 << 1
            << false << 1 << false;
        // isCompact turns the 36 wide badge into a circle, radius 18 being half of it, and allows
        // title and description two lines apiece. It also wins over a thumbnail, as the row after
        // this one shows.
        QTest::newRow("compact: round badge, two lines at most")
            << with(pageLink(), [&](auto &c) { c.isCompact = true; c.title = longTitle; c.description = longDescription; })
            << view << 260.0 << 18.0 << 2 << true << 2 << true;
        QTest::newRow("compact hides a thumbnail") << with(service, [](auto &c) { c.isCompact = true; }) << view << 260.0
                                                   << 18.0 << 1 << false << 0 << false;
        // 0.75 * 300 - 20 = 205 is less than 260, so the card shrinks to the content's limit and
        // its thumbnail to 193.
        QTest::newRow("narrow view: the content's width") << service << 300.0 << 0.75 * 300 - 20 << 0.0 << 1 << false << 0
                                                          << false;
        QTest::newRow("long label elided beside the badge")
            << with(pageLink(), [](auto &c) { c.label = QStringLiteral("very-long-subdomain.").repeated(8) + QStringLiteral("example.org"); })
            << view << 260.0 << 8.0 << 1 << false << 0 << false;
    }

    void theLinkCardStacksItsPartsBelowTheText()
    {
        QFETCH(BubbleLayout::LinkContent, content);
        QFETCH(qreal, viewWidth);
        QFETCH(qreal, width);
        QFETCH(qreal, badgeRadius);
        QFETCH(int, titleLines);
        QFETCH(bool, titleElided);
        QFETCH(int, descriptionLines);
        QFETCH(bool, descriptionElided);
        const auto bubble = MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/a"), .timeLabel = sentAt,
                                                     .linkPreviewsEnabled = true});
        const auto layout = BubbleLayout::of(bubble, viewWidth, {.link = content});
        const BubbleLayout::LinkCard &card = layout.linkCard();
        // The card is the link's slot under the text, above the status.
        QCOMPARE(card.card, layout.link());
        QCOMPARE(card.card.top(), layout.text().bottom() + 4);
        QCOMPARE(card.card.left(), layout.card().left() + 10);
        QVERIFY(layout.statusText().top() >= card.card.bottom() + 4);
        QCOMPARE(card.card.width(), width);
        const QPointF inset = card.card.topLeft() + QPointF(6, 6);
        // rowTop and textLeft are where the texts begin. The badge moves them right by 36 + 8 =
        // 44; the thumbnail moves them down, to 8 below itself.
        qreal rowTop = inset.y();
        qreal textLeft = inset.x();
        if (badgeRadius > 0) {
            QVERIFY(card.thumbnail.isNull());
            QCOMPARE(card.badge, QRectF(inset, QSizeF(36, 36)));
            QCOMPARE(card.badgeRadius, badgeRadius);
            QCOMPARE(card.badgeGlyph, content.iconGlyph);
            textLeft += 44;
        } else {
            QVERIFY(card.badge.isNull());
            QCOMPARE(card.thumbnail, QRectF(inset, QSizeF(width - 12, (width - 12) / content.aspectRatio)));
            QCOMPARE(card.gradient, content.backdrop == BubbleLayout::LinkBackdrop::Gradient);
            QCOMPARE(card.picture, content.hasPicture ? card.thumbnail : QRectF());
            const QFontMetricsF pill(BubbleLayout::linkPillFont());
            QCOMPARE(card.pill, std::make_pair(QRectF(card.thumbnail.topLeft() + QPointF(8, 8),
                                                      QSizeF(std::ceil(pill.horizontalAdvance(content.label)) + 12,
                                                             std::ceil(pill.height()) + 4)),
                                               content.label));
            QCOMPARE(card.overlay.first.size(), QSizeF(44, 44));
            QVERIFY(qAbs(card.overlay.first.center().x() - card.thumbnail.center().x()) <= 0.5);
            QVERIFY(qAbs(card.overlay.first.center().y() - card.thumbnail.center().y()) <= 0.5);
            QCOMPARE(card.overlay.second, content.overlayGlyph);
            rowTop = card.thumbnail.bottom() + 8;
        }
        // On a card 260 wide, 260 - 6 - 6 - 44 = 204 is left for the texts beside the badge, and
        // 248 without it.
        const qreal textWidth = card.card.right() - 6 - textLeft;
        // The label line only beside the badge, then the title and description blocks, 2 apart.
        qreal below = rowTop - 2;
        // below starts 2 above rowTop because a block is expected at below + 2: without a label
        // line the title then stands right at rowTop.
        if (badgeRadius > 0) {
            QCOMPARE(card.label.first, QRectF(textLeft, rowTop, textWidth, std::ceil(QFontMetricsF(BubbleLayout::linkLabelFont()).height())));
            // Whether the label is cut is worked out from the font here, not given in the table,
            // so the row with the long label needs no column of its own.
            QCOMPARE(card.label.second.endsWith(ellipsis), QFontMetricsF(BubbleLayout::linkLabelFont()).horizontalAdvance(content.label) > textWidth);
            below = card.label.first.bottom();
        } else {
            QVERIFY(card.label.second.isEmpty());
        }
        // Checks one block of lines and moves below to its end, so blocks must be checked in the
        // order in which they are stacked. A count of 0 leaves below alone, and what follows is
        // measured from the block before. A QCOMPARE that fails returns from the lambda, not from
        // the test, so the code after the call still runs.
        const auto block = [&](const QList<std::pair<QRectF, QString>> &lines, const QFont &font, int count, bool elided) {
            QCOMPARE(lines.size(), count);
            if (count == 0) {
                return;
            }
            const QFontMetricsF metrics(font);
            QCOMPARE(lines.first().first.top(), below + 2);
            for (const auto &[box, line] : lines) {
                QCOMPARE(box.left(), textLeft);
                QCOMPARE(box.width(), textWidth);
                QVERIFY(metrics.horizontalAdvance(line) <= textWidth + 0.5);
            }
            QCOMPARE(lines.last().second.endsWith(ellipsis), elided);
            below = lines.first().first.top() + std::ceil(count * metrics.height());
        };
        block(card.title, BubbleLayout::linkTitleFont(), titleLines, titleElided);
        block(card.description, BubbleLayout::linkDescriptionFont(), descriptionLines, descriptionElided);
        // The card ends 6 below whichever is lower, the texts or the 36 high badge; with a
        // thumbnail the 0 drops out of the maximum.
        QCOMPARE(card.card.bottom(), std::max(below, badgeRadius > 0 ? rowTop + 36 : 0) + 6);
    }

    // The text is as high as a wrapping plain Text of its font at most that wide, and as wide as its
    // widest paragraph, or the whole width once a paragraph wraps. (A plain Text of several short
    // paragraphs claims the width of all of them on one line; the bubble stays as narrow as they are.)
    void theTextTakesThePlainTextsSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one short line") << QStringLiteral("Hello");
        QTest::newRow("wrapping") << longText;
        QTest::newRow("two short paragraphs") << QStringLiteral("First line\nand a longer second line");
        QTest::newRow("a short and a wrapping paragraph") << QStringLiteral("Short\n") + longText;
        // What follows the break is an empty paragraph of width 0, so the width comes from the
        // first one, while the height still has to match the plain Text's.
        QTest::newRow("ends with a line break") << QStringLiteral("Dangling\n");
        // There is no space to break at: the text has to be split inside the word to stay within
        // 280.
        QTest::newRow("a word longer than the width") << QStringLiteral("x").repeated(80);
        QTest::newRow("right to left, short") << QStringLiteral("שלום לכולם");
        QTest::newRow("right to left, wrapping") << QStringLiteral("שלום לכולם, הפגישה נדחתה למחר בבוקר בשעה תשע. ").repeated(3);
    }
    void theTextTakesThePlainTextsSize()
    {
        QFETCH(QString, text);
        const auto layout = BubbleLayout::of(MessageBubbleData(Fields{.text = text, .timeLabel = sentAt}), view, {});
        // The QML Text gets the same limit, 280 at this view, so both wrap at one width.
        const qreal maxWidth = layout.maxContentWidth();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The width is the smaller of implicitWidth and maxWidth: a short text stays on its line,
        // a long one wraps, inside a word if need be.
        component.setData("import QtQuick\nText { property real maxWidth; width: Math.min(implicitWidth, maxWidth); "
                          "wrapMode: Text.WrapAtWordBoundaryOrAnywhere; textFormat: Text.PlainText }",
                          QUrl(QStringLiteral("qrc:/test/PlainText.qml")));
        std::unique_ptr<QObject> plain(component.createWithInitialProperties(
            {{QStringLiteral("maxWidth"), maxWidth}, {QStringLiteral("text"), text}, {QStringLiteral("font"), BubbleLayout::textFont()}}));
        QVERIFY2(plain, qPrintable(component.errorString()));
        QCOMPARE(layout.text().height(), plain->property("height").toReal());
        const QFontMetricsF metrics(BubbleLayout::textFont());
        qreal widest = 0;
        // Paragraphs are measured unwrapped and the widest one counts. Once it is wider than 280,
        // the limit takes its place in the min() below.
        for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(paragraph));
        }
        QVERIFY(qAbs(layout.text().width() - std::min(std::ceil(widest), maxWidth)) < 1);
    }

    void rightToLeftTextAlignsRight()
    {
        const QString hebrew = QStringLiteral("שלום לכולם, הפגישה נדחתה למחר בבוקר בשעה תשע. ").repeated(4);
        const auto layout = BubbleLayout::of(MessageBubbleData(Fields{.text = hebrew, .timeLabel = sentAt}), view, {});
        const QTextLayout *text = layout.textLayout();
        QVERIFY(text->lineCount() > 1);
        QCOMPARE(text->textOption().textDirection(), Qt::RightToLeft);
        // A wrapped line ends at the right edge, the last (shorter) one too.
        const QTextLine last = text->lineAt(text->lineCount() - 1);
        // naturalTextRect() covers the glyphs of a line and not its full width. For a shorter last
        // line, touching the right edge and leaving more than 1 free at the left tells right
        // alignment from left.
        QVERIFY(qAbs(last.naturalTextRect().right() - layout.text().width()) < 1.5);
        QVERIFY(last.naturalTextRect().left() > 1);
    }

    void aLongSenderNameIsElided()
    {
        Fields fields{.text = shortText, .senderName = QStringLiteral("Anna ").repeated(40), .isGroup = true};
        const auto layout = BubbleLayout::of(MessageBubbleData(std::move(fields)), view, {});
        // The cut name takes the full content width although the message is short, so a long name
        // widens the card to its limit.
        QCOMPARE(layout.sender().width(), layout.maxContentWidth());
        QVERIFY(layout.senderText().endsWith(QChar(0x2026)));
    }
};

TALVO_TEST_MAIN(TestBubbleLayout)
#include "tst_bubblelayout.moc"
