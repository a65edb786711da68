/*
 * Derives what a bubble displays from one immutable set of fields shared between copies. The
 * constructor works out the link card's address and whether stored metadata belongs to it; the
 * other values are computed from the fields on each call. A changed variant is made by copying the
 * fields and constructing a new object, which repeats the link derivation.
 */
#include "ui/message/MessageBubbleData.h"

#include "media/LinkPreviewSource.h"
#include "ui/widgets/NameHash.h"

#include <QVariantMap>

#include <array>

// The order of the checks is the priority: pending hides failed, and both hide read. An outgoing
// message that is pending and already read gives Pending.
DeliveryMark::Value DeliveryMark::of(bool isOutgoing, bool isPending, bool isFailed, bool isReadByPeer)
{
    if (!isOutgoing) {
        return None;
    }
    if (isPending) {
        return Pending;
    }
    if (isFailed) {
        return Failed;
    }
    return isReadByPeer ? Read : Sent;
}

QColor MessageNameColor::of(const QString &name)
{
    static constexpr std::array<QRgb, 8> palette{0xFFE53935, 0xFF8E24AA, 0xFF3949AB, 0xFF039BE5,
                                                 0xFF00897B, 0xFF7CB342, 0xFFFB8C00, 0xFF6D4C41};
    // The bucket is the palette index, so reordering or resizing the palette gives existing names
    // other colours.
    return QColor::fromRgba(palette[static_cast<size_t>(NameHash::bucket(name, int(palette.size())))]);
}

namespace {

// Images may still have a card; files, voice notes and videos never do. Trimming turns an address
// of only spaces into an empty one, which means no card.
QString linkCardUrlOf(const MessageBubbleData::Fields &fields)
{
    if (fields.isFile || fields.isVoice || fields.isVideo || !fields.linkPreviewsEnabled) {
        return {};
    }
    return LinkPreviewSource::sourceUrl(fields.linkPreviewUrl, fields.text).value_or(QString()).trimmed();
}

} // namespace

// The initializers depend on the declaration order of the members: the link is read from the
// shared fields, since the argument has been moved from, and the metadata flag needs the finished
// link.
MessageBubbleData::MessageBubbleData(Fields fields)
    : _data(std::make_shared<const Fields>(std::move(fields))),
      _linkCardUrl(linkCardUrlOf(*_data)),
      _linkCardUsesStoredMetadata(!_linkCardUrl.isEmpty()
                                  && LinkPreviewSource::usesStoredMetadata(_data->linkPreviewUrl, _linkCardUrl))
{
}

MessageBubbleData MessageBubbleData::overlayCopy() const
{
    // The shared fields are const and may belong to other bubbles, so a full copy is edited
    // instead. With the pending and failed marks cleared, an outgoing message shows as Sent or
    // Read.
    Fields copy = *_data;
    copy.gestures = {};
    copy.isPending = false;
    copy.isFailed = false;
    copy.isGroup = false;
    copy.senderHasPrivateNote = false;
    copy.isHighlighted = false;
    copy.senderName.reset();
    copy.reactions.clear();
    return MessageBubbleData(std::move(copy));
}

bool MessageBubbleData::isTextMessage() const
{
    return !_data->isImage && !_data->isVideo && !_data->isFile && !_data->isVoice;
}

bool MessageBubbleData::isMediaOnly() const
{
    // A video counts even when it has text, which matches showsText() leaving a video's text out;
    // an image with a caption does not count.
    return _data->isVideo || (_data->isImage && _data->text.isEmpty());
}

int MessageBubbleData::deliveryMark() const
{
    return DeliveryMark::of(_data->isOutgoing, _data->isPending, _data->isFailed, _data->isReadByPeer);
}

QString MessageBubbleData::statusText() const
{
    // With the time "14:05" and the label "edited", this gives "14:05 · edited".
    return _data->isEdited ? _data->timeLabel + QStringLiteral(" · ") + _data->editedLabel : _data->timeLabel;
}

bool MessageBubbleData::showsImage() const
{
    return _data->isImage && _data->mediaRef.has_value();
}

bool MessageBubbleData::showsVideo() const
{
    return _data->isVideo && _data->mediaRef.has_value();
}

bool MessageBubbleData::showsVoice() const
{
    return _data->isVoice && _data->mediaRef.has_value();
}

bool MessageBubbleData::showsText() const
{
    return !_data->isFile && !_data->isVoice && !_data->isVideo && !_data->text.isEmpty();
}

bool MessageBubbleData::showsCaptionGap() const
{
    return (_data->isImage || _data->isVoice) && !_data->text.isEmpty();
}

QString MessageBubbleData::videoKey() const
{
    // Falls back from attachment ref to media ref to text. A ref that is present but empty still
    // wins, because only an absent one falls through.
    return _data->attachmentRef.value_or(_data->mediaRef.value_or(_data->text));
}

QString MessageBubbleData::fileKey() const
{
    return _data->attachmentRef.value_or(_data->text);
}

// Gate for the four stored getters below: when the card's link is not the one the metadata was
// saved for, they return empty strings rather than describe another page.
std::optional<QString> MessageBubbleData::storedIfUsed(const std::optional<QString> &value) const
{
    return linkCardUsesStoredMetadata() ? value : std::nullopt;
}

QString MessageBubbleData::storedLinkTitle() const
{
    return storedIfUsed(_data->linkPreviewTitle).value_or(QString());
}

QString MessageBubbleData::storedLinkDescription() const
{
    return storedIfUsed(_data->linkPreviewDescription).value_or(QString());
}

QString MessageBubbleData::storedLinkSiteName() const
{
    return storedIfUsed(_data->linkPreviewSiteName).value_or(QString());
}

QString MessageBubbleData::storedLinkImageRef() const
{
    return storedIfUsed(_data->linkPreviewImageRef).value_or(QString());
}

QColor MessageBubbleData::senderNameColor() const
{
    // A missing name is hashed as an empty string, so messages without a sender name share one
    // colour.
    return MessageNameColor::of(senderNameText());
}

QColor MessageBubbleData::forwardAuthorColor() const
{
    return MessageNameColor::of(forwardHeaderValue().authorLabelText());
}

bool MessageBubbleData::showsReactionRow() const
{
    // The row also appears without reactions when one can be added, to hold the "+" chip.
    return !_data->reactions.isEmpty() || _data->gestures.testFlag(MessageBubbleGesture::AddReaction);
}

QVariantList MessageBubbleData::reactionChips() const
{
    QVariantList chips;
    for (const LocalReactionSummary &reaction : _data->reactions) {
        chips.append(QVariantMap{{QStringLiteral("emoji"), reaction.emoji()},
                                 {QStringLiteral("label"), reactionLabel(reaction)},
                                 {QStringLiteral("isSelected"), reaction.reactedByMe()}});
    }
    return chips;
}

QString MessageBubbleData::reactionLabel(const LocalReactionSummary &reaction)
{
    return reaction.emoji() + QLatin1Char(' ') + QString::number(reaction.count());
}

const std::shared_ptr<const MessageBubbleData::Fields> &MessageBubbleData::emptyFields()
{
    // Default-constructed bubbles share this one instance, so the data pointer is not null even
    // before real fields are given.
    static const auto empty = std::make_shared<const Fields>();
    return empty;
}
