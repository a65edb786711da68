#pragma once

#include "ui/message/MessageBubbleData.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <utility>

// Where every part of a message bubble goes, in the bubble's own coordinates, for a view of a given
// width. The parts drawn by the bubble itself (card, sender name, forward and reply headers, text,
// status, reaction chips, the link card below the text) are measured here; the parts QML draws (the
// media block above the text) come in as sizes, and the forward header's small source avatar and the
// link card's picture get slots.
// Immutable; built on the UI thread.
class BubbleLayout
{
public:
    // What a point of the bubble row lies on: a part the bubble answers itself, a QML-drawn part
    // (which answers its own taps), or the rest of the row; Nothing outside the row.
    enum class Part { Nothing, Row, Sender, ForwardAuthor, ForwardSource, Reply, Reaction, AddReaction, Middle, FileCard, VoiceCard, LinkCard, Picture };

    struct Hit
    {
        Part part = Part::Nothing;
        int reaction = -1; // the chip's index for Part::Reaction
    };

    // What a file attachment's card says: the file's name, its type and size (may be empty) and
    // what a tap does.
    struct FileTexts
    {
        QString name{};
        QString details{};
        QString status{};
    };

    // What a voice note's player shows: its title, the position / length (or loading) label, how far
    // it has played (0..1), and whether it plays or loads.
    struct VoiceState
    {
        QString title{};
        QString label{};
        qreal progress = 0;
        bool isPlaying = false;
        bool isLoading = false;
    };

    // A picture preview drawn in the media block's place: the box's size, the words shown in place of
    // the picture ("Tap to download", the failure; empty while there are none), and whether the status
    // sits on a pill over the picture (a loaded picture of a bubble without text).
    struct PictureState
    {
        QSizeF size{};
        QString message{};
        bool statusOverPicture = false;
    };

    // What a link card's thumbnail shows where no picture covers it: nothing (the card has none), the
    // plain fill, or the drawn gradient.
    enum class LinkBackdrop { None, Plain, Gradient };

    // What a link's preview card shows: the service's or site's label, the title, the description (or
    // what stands in for it), the badge's and the thumbnail's glyphs (Material Icons; the overlay's empty
    // for none), the thumbnail's width to height, whether the card is the compact row, the thumbnail's
    // backdrop, and whether a picture drawn by QML goes over the thumbnail.
    struct LinkContent
    {
        QString label{};
        QString title{};
        QString description{};
        QString iconGlyph{};
        QString overlayGlyph{};
        qreal aspectRatio = 1;
        bool isCompact = false;
        LinkBackdrop backdrop = LinkBackdrop::None;
        bool hasPicture = false;
    };

    // The parts whose contents arrive after the bubble: the natural size of the QML media block
    // (between the reply header and the text), the texts of a file card or the state of a voice note's
    // player, which are drawn here in the media block's place, and what the link card shows.
    struct Slots
    {
        QSizeF middle{};
        std::optional<FileTexts> file{};
        std::optional<VoiceState> voice{};
        std::optional<PictureState> picture{};
        std::optional<LinkContent> link{};
    };

    // A file card's parts: the whole card, the icon's box, the name's lines, the details (an empty
    // text when there are none) and the status.
    struct FileCard
    {
        QRectF card{};
        QRectF icon{};
        QList<std::pair<QRectF, QString>> name{};
        std::pair<QRectF, QString> details{};
        std::pair<QRectF, QString> status{};

        // The card in its own coordinates, and its size.
        static std::pair<FileCard, QSizeF> of(const FileTexts &texts, qreal viewWidth);
        FileCard translated(QPointF offset) const;
    };

    // A voice note's player: the whole card, the round button (its glyph empty while the note loads:
    // a busy indicator goes there), the title, the progress track and how much of it is filled, and
    // the label.
    struct VoiceCard
    {
        QRectF card{};
        QRectF button{};
        QString glyph{};
        std::pair<QRectF, QString> title{};
        QRectF track{};
        qreal played = 0;
        std::pair<QRectF, QString> label{};

        static std::pair<VoiceCard, QSizeF> of(const VoiceState &state, qreal viewWidth);
        VoiceCard translated(QPointF offset) const;
    };

    // A picture preview: the rounded box, the centred lines of its words, and the pill under the status
    // when it sits over the picture (null otherwise; the status texts are placed on it).
    struct PictureBox
    {
        QRectF box{};
        QList<std::pair<QRectF, QString>> message{};
        QRectF pill{};
    };

    // A link's preview card: the framed card; the thumbnail (null when none or compact) with its drawn
    // gradient, the slot of the picture QML draws over it (null without one), the label pill and the
    // overlay glyph's circle; or else the badge with its corner radius and glyph; then the label line
    // (only beside the badge), the title's and the description's lines. A text that is not shown is
    // empty.
    struct LinkCard
    {
        QRectF card{};
        QRectF thumbnail{};
        bool gradient = false;
        QRectF picture{};
        std::pair<QRectF, QString> pill{};
        std::pair<QRectF, QString> overlay{};
        QRectF badge{};
        qreal badgeRadius = 0;
        QString badgeGlyph{};
        std::pair<QRectF, QString> label{};
        QList<std::pair<QRectF, QString>> title{};
        QList<std::pair<QRectF, QString>> description{};

        // The card `width` wide in its own coordinates, and its size.
        static std::pair<LinkCard, QSizeF> of(const LinkContent &content, qreal width);
        LinkCard translated(QPointF offset) const;
    };

    // One reaction chip: its text and where it goes.
    struct Chip
    {
        QString emoji{};
        QString label{};
        bool isSelected = false;
        QRectF box{};

        // What the label shows after the emoji: the count.
        QString count() const { return label.mid(emoji.size()); }
    };

    // `previous`, an earlier layout of the same bubble, lends its text's lines when the text and its
    // width are unchanged, as when only a QML part's size arrived.
    static BubbleLayout of(const MessageBubbleData &bubble, qreal viewWidth, Slots slots,
                           const BubbleLayout *previous = nullptr);
    // How wide the bubble's content may grow in a view of that width.
    static qreal maxContentWidthFor(const MessageBubbleData &bubble, qreal viewWidth);

    // The fonts of the drawn parts.
    static QFont senderFont();
    static QFont textFont();
    static QFont statusFont();
    static QFont markFont();
    static QFont chipFont();
    // A chip's emoji, in the colour emoji font.
    static QFont chipEmojiFont();
    static QFont replyAuthorFont();
    static QFont replyExcerptFont();
    static QFont forwardNameFont();
    static QFont forwardPrefixFont();
    static QFont fileNameFont();
    static QFont fileDetailFont();
    static QFont fileIconFont();
    static QFont voiceTitleFont();
    static QFont voiceLabelFont();
    static QFont pictureMessageFont();
    static QFont linkLabelFont();
    static QFont linkTitleFont();
    static QFont linkDescriptionFont();
    static QFont linkPillFont();
    static QFont linkBadgeFont();
    static QFont linkOverlayFont();
    // The delivery mark's glyph (Material Icons), empty for none and for pending (a busy indicator).
    static QString markGlyph(int deliveryMark);

    qreal width() const { return _width; }
    qreal height() const { return _height; }
    qreal padding() const { return _padding; }
    qreal maxContentWidth() const { return _maxContentWidth; }
    qreal contentWidth() const { return _contentWidth; }

    QRectF card() const { return _card; }
    QRectF avatar() const { return _avatar; }
    QRectF sender() const { return _sender; }
    QString senderText() const { return _senderText; }
    // The forward header's box, its author line, its wrapped "Forwarded from" line (relative to
    // forwardPrefix().topLeft(); null when not shown), the source's name and the slot of the source's
    // avatar (empty when it has none).
    QRectF forward() const { return _forward; }
    QRectF forwardAuthor() const { return _forwardAuthor; }
    QString forwardAuthorText() const { return _forwardAuthorText; }
    QRectF forwardPrefix() const { return _forwardPrefix; }
    const QTextLayout *forwardPrefixLayout() const { return _forwardPrefixLayout.get(); }
    QRectF forwardSource() const { return _forwardSource; }
    QString forwardSourceText() const { return _forwardSourceText; }
    QRectF forwardAvatar() const { return _forwardAvatar; }
    // The reply header's box (as wide as the content), its author line and up to two excerpt lines
    // (the last elided), each line with its own box.
    QRectF reply() const { return _reply; }
    QRectF replyAuthor() const { return _replyAuthor; }
    QString replyAuthorText() const { return _replyAuthorText; }
    const QList<std::pair<QRectF, QString>> &replyExcerpt() const { return _replyExcerpt; }
    QRectF middle() const { return _middle; }
    // The drawn file card, in the media block's place; its card is null when there is none.
    const FileCard &fileCard() const { return _fileCard; }
    // The drawn voice note player, in the media block's place; its card is null when there is none.
    const VoiceCard &voiceCard() const { return _voiceCard; }
    // The drawn picture preview, in the media block's place; its box is null when there is none.
    const PictureBox &picture() const { return _picture; }
    QRectF text() const { return _text; }
    QRectF link() const { return _link; }
    // The drawn link card, in the link's place; its card is null when there is none.
    const LinkCard &linkCard() const { return _linkCard; }
    QRectF statusText() const { return _statusText; }
    QRectF mark() const { return _mark; }
    const QList<Chip> &chips() const { return _chips; }
    QRectF addChip() const { return _addChip; }
    // The union of everything the bubble paints itself (card and chips).
    QRectF painted() const;

    // The message text's lines, placed relative to text().topLeft(); null when there is no text.
    const QTextLayout *textLayout() const { return _textLayout.get(); }

    // The part under a point. The sender name, the reply header and the chips count only where their
    // gesture exists (the file card where media taps do; the voice player always), the forward header's author and source only
    // where the header makes them tappable; elsewhere they are part of the row.
    Hit hitAt(QPointF point, MessageBubbleGestures gestures) const;

private:
    qreal _width = 0;
    qreal _height = 0;
    qreal _padding = 0;
    qreal _maxContentWidth = 0;
    qreal _contentWidth = 0;
    QRectF _card;
    QRectF _avatar;
    QRectF _sender;
    QString _senderText;
    QRectF _forward;
    QRectF _forwardAuthor;
    QString _forwardAuthorText;
    QRectF _forwardPrefix;
    std::shared_ptr<const QTextLayout> _forwardPrefixLayout;
    QRectF _forwardSource;
    QString _forwardSourceText;
    QRectF _forwardAvatar;
    bool _forwardAuthorTappable = false;
    bool _forwardSourceTappable = false;
    QRectF _reply;
    QRectF _replyAuthor;
    QString _replyAuthorText;
    QList<std::pair<QRectF, QString>> _replyExcerpt;
    QRectF _middle;
    FileCard _fileCard;
    VoiceCard _voiceCard;
    PictureBox _picture;
    QRectF _text;
    QRectF _link;
    LinkCard _linkCard;
    QRectF _statusText;
    QRectF _mark;
    QList<Chip> _chips;
    QRectF _addChip;
    std::shared_ptr<const QTextLayout> _textLayout;
    QString _textSource;
};
