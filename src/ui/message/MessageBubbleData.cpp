#include "ui/message/MessageBubbleData.h"

#include "media/LinkPreviewSource.h"
#include "ui/widgets/NameHash.h"

#include <QVariantMap>

#include <array>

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
    return QColor::fromRgba(palette[static_cast<size_t>(NameHash::bucket(name, int(palette.size())))]);
}

MessageBubbleData MessageBubbleData::overlayCopy() const
{
    Fields copy = _fields;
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
    return !_fields.isImage && !_fields.isVideo && !_fields.isFile && !_fields.isVoice;
}

bool MessageBubbleData::isMediaOnly() const
{
    return _fields.isVideo || (_fields.isImage && _fields.text.isEmpty());
}

int MessageBubbleData::deliveryMark() const
{
    return DeliveryMark::of(_fields.isOutgoing, _fields.isPending, _fields.isFailed, _fields.isReadByPeer);
}

QString MessageBubbleData::statusText() const
{
    return _fields.isEdited ? _fields.timeLabel + QStringLiteral(" · ") + _fields.editedLabel : _fields.timeLabel;
}

bool MessageBubbleData::showsImage() const
{
    return _fields.isImage && _fields.mediaRef.has_value();
}

bool MessageBubbleData::showsVideo() const
{
    return _fields.isVideo && _fields.mediaRef.has_value();
}

bool MessageBubbleData::showsVoice() const
{
    return _fields.isVoice && _fields.mediaRef.has_value();
}

bool MessageBubbleData::showsText() const
{
    return !_fields.isFile && !_fields.isVoice && !_fields.isVideo && !_fields.text.isEmpty();
}

bool MessageBubbleData::showsCaptionGap() const
{
    return (_fields.isImage || _fields.isVoice) && !_fields.text.isEmpty();
}

QString MessageBubbleData::videoKey() const
{
    return _fields.attachmentRef.value_or(_fields.mediaRef.value_or(_fields.text));
}

QString MessageBubbleData::fileKey() const
{
    return _fields.attachmentRef.value_or(_fields.text);
}

QString MessageBubbleData::linkCardUrl() const
{
    if (_fields.isFile || _fields.isVoice || _fields.isVideo || !_fields.linkPreviewsEnabled) {
        return {};
    }
    return LinkPreviewSource::sourceUrl(_fields.linkPreviewUrl, _fields.text).value_or(QString()).trimmed();
}

bool MessageBubbleData::linkCardUsesStoredMetadata() const
{
    const QString url = linkCardUrl();
    return !url.isEmpty() && LinkPreviewSource::usesStoredMetadata(_fields.linkPreviewUrl, url);
}

std::optional<QString> MessageBubbleData::storedIfUsed(const std::optional<QString> &value) const
{
    return linkCardUsesStoredMetadata() ? value : std::nullopt;
}

QString MessageBubbleData::storedLinkTitle() const
{
    return storedIfUsed(_fields.linkPreviewTitle).value_or(QString());
}

QString MessageBubbleData::storedLinkDescription() const
{
    return storedIfUsed(_fields.linkPreviewDescription).value_or(QString());
}

QString MessageBubbleData::storedLinkSiteName() const
{
    return storedIfUsed(_fields.linkPreviewSiteName).value_or(QString());
}

QString MessageBubbleData::storedLinkImageRef() const
{
    return storedIfUsed(_fields.linkPreviewImageRef).value_or(QString());
}

QColor MessageBubbleData::senderNameColor() const
{
    return MessageNameColor::of(senderNameText());
}

QColor MessageBubbleData::forwardAuthorColor() const
{
    return MessageNameColor::of(forwardHeaderValue().authorLabelText());
}

bool MessageBubbleData::showsReactionRow() const
{
    return !_fields.reactions.isEmpty() || _fields.gestures.testFlag(MessageBubbleGesture::AddReaction);
}

QVariantList MessageBubbleData::reactionChips() const
{
    QVariantList chips;
    for (const LocalReactionSummary &reaction : _fields.reactions) {
        chips.append(QVariantMap{{QStringLiteral("emoji"), reaction.emoji()},
                                 {QStringLiteral("label"), reaction.emoji() + QLatin1Char(' ')
                                                               + QString::number(reaction.count())},
                                 {QStringLiteral("isSelected"), reaction.reactedByMe()}});
    }
    return chips;
}
