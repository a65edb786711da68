#pragma once

#include "db/LocalReactionSummary.h"
#include "ui/message/MessageHeaders.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// Which gestures of a bubble lead somewhere; the others are inert (no "+" chip, chips that do not
// react, no reply tap). The overlay's copy has none.
namespace MessageBubbleGesture {
Q_NAMESPACE
QML_NAMED_ELEMENT(MessageBubbleGesture)

enum Value {
    MediaTap = 0x1,
    ReactionTap = 0x2,
    AddReaction = 0x4,
    Tap = 0x8,
    LongPress = 0x10,
    ReplyTap = 0x20,
    SenderTap = 0x40,
};
Q_DECLARE_FLAGS(Values, Value)
Q_FLAG_NS(Values)

} // namespace MessageBubbleGesture
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageBubbleGesture::Values)
using MessageBubbleGestures = MessageBubbleGesture::Values;

// The mark after the time of an outgoing message.
namespace DeliveryMark {
Q_NAMESPACE
QML_NAMED_ELEMENT(DeliveryMark)

enum Value { None, Pending, Failed, Sent, Read };
Q_ENUM_NS(Value)

DeliveryMark::Value of(bool isOutgoing, bool isPending, bool isFailed, bool isReadByPeer);

} // namespace DeliveryMark

// Everything one message bubble shows, decided by the conversation screen, plus the layout choices
// that follow from it. Immutable; the screen builds a new one on every change of the message. The
// media itself comes through the screen's MessageMediaSource, keyed by the refs held here.
class MessageBubbleData
{
    Q_GADGET
    QML_VALUE_TYPE(messageBubbleData)

    // The message text, "" when there is none.
    Q_PROPERTY(QString text READ textValue CONSTANT)
    // Creation time in local time, "HH:mm".
    Q_PROPERTY(QString timeLabel READ timeLabelValue CONSTANT)
    // Sent by the signed-in account (from any of its devices).
    Q_PROPERTY(bool isOutgoing READ isOutgoingValue CONSTANT)
    // Content type image with a media ref.
    Q_PROPERTY(bool isImage READ isImageValue CONSTANT)
    // Content type video with a media ref.
    Q_PROPERTY(bool isVideo READ isVideoValue CONSTANT)
    // Content type file with a media ref.
    Q_PROPERTY(bool isFile READ isFileValue CONSTANT)
    // Content type voice note with a media ref.
    Q_PROPERTY(bool isVoice READ isVoiceValue CONSTANT)
    // The media ref; identity of the image and voice previews ("" when absent).
    Q_PROPERTY(QString mediaRef READ mediaRefValue CONSTANT)
    // Identity of a video or file attachment ("" when absent).
    Q_PROPERTY(QString attachmentRef READ attachmentRefValue CONSTANT)
    // Images download without a tap.
    Q_PROPERTY(bool autoDownloadPhotos READ autoDownloadPhotosValue CONSTANT)
    // The reply header's values (see hasReplyPreview).
    Q_PROPERTY(MessageReplyPreviewData replyPreview READ replyPreviewValue CONSTANT)
    // Link preview cards are shown at all.
    Q_PROPERTY(bool linkPreviewsEnabled READ linkPreviewsEnabledValue CONSTANT)
    // Any link may be looked up over the network.
    Q_PROPERTY(bool allowRemoteLinkPreview READ allowRemoteLinkPreviewValue CONSTANT)
    // Links of known services may be looked up over the network.
    Q_PROPERTY(bool allowServiceLinkPreview READ allowServiceLinkPreviewValue CONSTANT)
    // Show the edited mark.
    Q_PROPERTY(bool isEdited READ isEditedValue CONSTANT)
    // The edited mark's text.
    Q_PROPERTY(QString editedLabel READ editedLabelValue CONSTANT)
    // The peer has read the message.
    Q_PROPERTY(bool isReadByPeer READ isReadByPeerValue CONSTANT)
    // Still waiting in the outbox.
    Q_PROPERTY(bool isPending READ isPendingValue CONSTANT)
    // The last delivery attempt failed.
    Q_PROPERTY(bool isFailed READ isFailedValue CONSTANT)
    // The conversation is a group.
    Q_PROPERTY(bool isGroup READ isGroupValue CONSTANT)
    // The sender's avatar image ("" when none).
    Q_PROPERTY(QString senderAvatarPath READ senderAvatarPathValue CONSTANT)
    // The sender carries the private note badge.
    Q_PROPERTY(bool senderHasPrivateNote READ senderHasPrivateNoteValue CONSTANT)
    // Selected, or the message the screen was opened to show.
    Q_PROPERTY(bool isHighlighted READ isHighlightedValue CONSTANT)
    // The forward header's values (see hasForwardHeader).
    Q_PROPERTY(MessageForwardHeaderData forwardHeader READ forwardHeaderValue CONSTANT)

    // The reply and forward headers are present.
    Q_PROPERTY(bool hasReplyPreview READ hasReplyPreview CONSTANT)
    Q_PROPERTY(bool hasForwardHeader READ hasForwardHeader CONSTANT)
    // None of image, video, file or voice.
    Q_PROPERTY(bool isTextMessage READ isTextMessage CONSTANT)
    // A video, or an image without text: transparent card, status drawn over the media.
    Q_PROPERTY(bool isMediaOnly READ isMediaOnly CONSTANT)
    // A DeliveryMark value.
    Q_PROPERTY(int deliveryMark READ deliveryMark CONSTANT)
    // The time, with " · " and the edited mark when edited.
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    // Which items the card holds.
    Q_PROPERTY(bool showsImage READ showsImage CONSTANT)
    Q_PROPERTY(bool showsVideo READ showsVideo CONSTANT)
    Q_PROPERTY(bool showsVoice READ showsVoice CONSTANT)
    Q_PROPERTY(bool showsFile READ showsFile CONSTANT)
    Q_PROPERTY(bool showsText READ showsText CONSTANT)
    Q_PROPERTY(bool showsCaptionGap READ showsCaptionGap CONSTANT)
    // The key of the video preview and of the file card.
    Q_PROPERTY(QString videoKey READ videoKey CONSTANT)
    Q_PROPERTY(QString fileKey READ fileKey CONSTANT)
    // The link the card previews; empty: no card.
    Q_PROPERTY(QString linkCardUrl READ linkCardUrl CONSTANT)
    // The stored title, description, site name and image belong to the card's link.
    Q_PROPERTY(bool linkCardUsesStoredMetadata READ linkCardUsesStoredMetadata CONSTANT)
    Q_PROPERTY(QString storedLinkTitle READ storedLinkTitle CONSTANT)
    Q_PROPERTY(QString storedLinkDescription READ storedLinkDescription CONSTANT)
    Q_PROPERTY(QString storedLinkSiteName READ storedLinkSiteName CONSTANT)
    Q_PROPERTY(QString storedLinkImageRef READ storedLinkImageRef CONSTANT)
    // Incoming group message: avatar column and sender name.
    Q_PROPERTY(bool showsAvatar READ showsAvatar CONSTANT)
    Q_PROPERTY(QString avatarName READ avatarName CONSTANT)
    Q_PROPERTY(bool showsSenderName READ showsSenderName CONSTANT)
    Q_PROPERTY(QString senderName READ senderNameText CONSTANT)
    Q_PROPERTY(QColor senderNameColor READ senderNameColor CONSTANT)
    Q_PROPERTY(QColor forwardAuthorColor READ forwardAuthorColor CONSTANT)
    // The reaction row: chips as {emoji, label, isSelected}, and whether the "+" chip follows.
    Q_PROPERTY(bool showsReactionRow READ showsReactionRow CONSTANT)
    Q_PROPERTY(QVariantList reactionChips READ reactionChips CONSTANT)
    // A MessageBubbleGesture set.
    Q_PROPERTY(int gestures READ gestureValues CONSTANT)

public:
    struct Fields
    {
        QString text{};
        QString timeLabel{};
        bool isOutgoing = false;
        bool isImage = false;
        bool isVideo = false;
        bool isFile = false;
        bool isVoice = false;
        std::optional<QString> mediaRef{};
        std::optional<QString> attachmentRef{};
        bool autoDownloadPhotos = false;
        std::optional<MessageReplyPreviewData> replyPreview{};
        std::optional<QString> linkPreviewUrl{};
        std::optional<QString> linkPreviewTitle{};
        std::optional<QString> linkPreviewDescription{};
        std::optional<QString> linkPreviewSiteName{};
        std::optional<QString> linkPreviewImageRef{};
        bool linkPreviewsEnabled = false;
        bool allowRemoteLinkPreview = false;
        bool allowServiceLinkPreview = false;
        bool isEdited = false;
        QString editedLabel{};
        bool isReadByPeer = false;
        bool isPending = false;
        bool isFailed = false;
        std::optional<QString> senderName{};
        bool isGroup = false;
        std::optional<QString> senderAvatarPath{};
        bool senderHasPrivateNote = false;
        QList<LocalReactionSummary> reactions{};
        bool isHighlighted = false;
        std::optional<MessageForwardHeaderData> forwardHeader{};
        MessageBubbleGestures gestures{};

        bool operator==(const Fields &) const = default;
    };

    MessageBubbleData() = default;
    explicit MessageBubbleData(Fields fields);

    const Fields &fields() const { return *_data; }

    // The frozen copy the action overlay shows: no gestures, no pending, failed, group, note or
    // highlight marks, no sender name and no reactions.
    MessageBubbleData overlayCopy() const;

    QString textValue() const { return _data->text; }
    QString timeLabelValue() const { return _data->timeLabel; }
    bool isOutgoingValue() const { return _data->isOutgoing; }
    bool isImageValue() const { return _data->isImage; }
    bool isVideoValue() const { return _data->isVideo; }
    bool isFileValue() const { return _data->isFile; }
    bool isVoiceValue() const { return _data->isVoice; }
    QString mediaRefValue() const { return _data->mediaRef.value_or(QString()); }
    QString attachmentRefValue() const { return _data->attachmentRef.value_or(QString()); }
    bool autoDownloadPhotosValue() const { return _data->autoDownloadPhotos; }
    MessageReplyPreviewData replyPreviewValue() const { return _data->replyPreview.value_or(MessageReplyPreviewData()); }
    bool linkPreviewsEnabledValue() const { return _data->linkPreviewsEnabled; }
    bool allowRemoteLinkPreviewValue() const { return _data->allowRemoteLinkPreview; }
    bool allowServiceLinkPreviewValue() const { return _data->allowServiceLinkPreview; }
    bool isEditedValue() const { return _data->isEdited; }
    QString editedLabelValue() const { return _data->editedLabel; }
    bool isReadByPeerValue() const { return _data->isReadByPeer; }
    bool isPendingValue() const { return _data->isPending; }
    bool isFailedValue() const { return _data->isFailed; }
    bool isGroupValue() const { return _data->isGroup; }
    QString senderAvatarPathValue() const { return _data->senderAvatarPath.value_or(QString()); }
    bool senderHasPrivateNoteValue() const { return _data->senderHasPrivateNote; }
    bool isHighlightedValue() const { return _data->isHighlighted; }
    MessageForwardHeaderData forwardHeaderValue() const { return _data->forwardHeader.value_or(MessageForwardHeaderData()); }
    bool hasReplyPreview() const { return _data->replyPreview.has_value(); }
    bool hasForwardHeader() const { return _data->forwardHeader.has_value(); }
    bool isTextMessage() const;
    bool isMediaOnly() const;
    int deliveryMark() const;
    QString statusText() const;
    bool showsImage() const;
    bool showsVideo() const;
    bool showsVoice() const;
    bool showsFile() const { return _data->isFile; }
    bool showsText() const;
    bool showsCaptionGap() const;
    QString videoKey() const;
    QString fileKey() const;
    QString linkCardUrl() const { return _linkCardUrl; }
    bool linkCardUsesStoredMetadata() const { return _linkCardUsesStoredMetadata; }
    QString storedLinkTitle() const;
    QString storedLinkDescription() const;
    QString storedLinkSiteName() const;
    QString storedLinkImageRef() const;
    bool showsAvatar() const { return _data->isGroup && !_data->isOutgoing; }
    QString avatarName() const { return _data->senderName.value_or(QStringLiteral("?")); }
    bool showsSenderName() const { return _data->senderName.has_value() && !_data->isOutgoing; }
    QString senderNameText() const { return _data->senderName.value_or(QString()); }
    QColor senderNameColor() const;
    QColor forwardAuthorColor() const;
    bool showsReactionRow() const;
    QVariantList reactionChips() const;
    // A reaction chip's text: the emoji and how many reacted with it.
    static QString reactionLabel(const LocalReactionSummary &reaction);
    int gestureValues() const { return int(_data->gestures); }

    bool operator==(const MessageBubbleData &other) const { return _data == other._data || *_data == *other._data; }

private:
    std::optional<QString> storedIfUsed(const std::optional<QString> &value) const;

    // Shared: QML copies the value on every property read of a binding, so a copy must cost no
    // more than a reference count.
    std::shared_ptr<const Fields> _data = emptyFields();
    // Found once: reading the link out of the text is the costliest of the values, and each of the
    // card's bindings asks for it.
    QString _linkCardUrl;
    bool _linkCardUsesStoredMetadata = false;

    static const std::shared_ptr<const Fields> &emptyFields();
};

Q_DECLARE_METATYPE(MessageBubbleData)

// The colour of a sender's or forward author's name: the same name always gets the same colour.
namespace MessageNameColor {
QColor of(const QString &name);
}
