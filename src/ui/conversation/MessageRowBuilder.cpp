/*
 * Turns one stored message and a per-redraw context into the plain values that a bubble draws.
 * build derives direction, media kind, outbox state and gestures, and calls replyPreview and
 * forwardHeader for the nested blocks; forwardHeader in turn asks forwardHeaderUin whom to name.
 * The transcript helpers stand apart from build: one decides whether a row has a transcript, the
 * other shapes its card. Nothing is kept between calls, and context.names and context.window must
 * both point to live objects when build runs.
 */
#include "ui/conversation/MessageRowBuilder.h"

#include "ui/conversation/ConversationTexts.h"
#include "ui/conversation/DialogErrorText.h"
#include "ui/widgets/AppAvatarKind.h"

namespace MessageRowBuilder {

namespace {

// Neither a group, a task nor a bot, with someone else on the other side: only previews of known
// services may be looked up there, so a link does not tell a third party what the two discuss.
bool privateWithPeer(const DialogNames &names)
{
    const auto &conversation = names.conversation;
    // A missing conversation, one without a peer UIN and a chat with oneself all give false. build
    // reads false as permission for remote lookups, so a new conversation type lands on the
    // private side unless it is excluded here.
    return conversation && conversation->type() != LocalConversation::typeGroup &&
           conversation->type() != LocalConversation::typeTask && !conversation->isBot() && conversation->peerUin() &&
           *conversation->peerUin() != names.selfUin;
}

} // namespace

std::optional<MessageReplyPreviewData> replyPreview(const LocalMessage &message, const MessageRowContext &context)
{
    if (!message.replyTo()) {
        return std::nullopt;
    }
    if (const auto target = context.window->resolve(*message.replyTo())) {
        return MessageReplyPreviewData({.authorLabel = DialogTextHelpers::displayNameForMessage(*context.names, *target),
                                        .excerpt = DialogTextHelpers::messageSnippet(*target),
                                        .isOwn = target->senderUin() == context.names->selfUin});
    }
    // The quoted message could not be resolved, so the preview falls back to its id: a reply to 57
    // is labelled "#57", with the unavailable text as excerpt.
    return MessageReplyPreviewData({.authorLabel = QStringLiteral("#%1").arg(*message.replyTo()),
                                    .excerpt = ConversationTexts::originalUnavailable()});
}

std::optional<QString> forwardHeaderUin(const LocalMessage &message, const DialogNames &names)
{
    const auto &author = message.forwardAuthorUin();
    if (!author || *author == QStringLiteral("0")) {
        return std::nullopt;
    }
    // With the user as 100 and a forwarder 200, a message written by 100 gives 200 in a private
    // chat but 100 in a group. If the user forwards their own message, the sender is 100 too and
    // the author stays 100.
    if (*author == names.selfUin && message.senderUin() != names.selfUin && !names.isGroup()) {
        return message.senderUin();
    }
    return author;
}

std::optional<MessageForwardHeaderData> forwardHeader(const LocalMessage &message, const DialogNames &names)
{
    // Either field alone marks a forward. A message with author "0", or with just a source message
    // id, still gets a header, only without an author label.
    if (!message.forwardAuthorUin() && !message.forwardFromMessageId()) {
        return std::nullopt;
    }
    const std::optional<QString> author = forwardHeaderUin(message, names);
    std::optional<QString> authorLabel;
    if (author) {
        // The user's own contact name for the author wins over the name from the participant list.
        // "Me" and the bare UIN are last resorts, used when both maps give an empty name.
        if (const QString contact = names.contactNames.value(*author); !contact.isEmpty()) {
            authorLabel = contact;
        } else if (const QString member = names.participantNames.value(*author); !member.isEmpty()) {
            authorLabel = member;
        } else {
            authorLabel = *author == names.selfUin ? ConversationTexts::me() : *author;
        }
    }
    std::optional<QString> sourceTitle;
    // A title of blanks only counts as no title, so the header does not show an empty source.
    if (const QString title = message.forwardSourceConversationTitle().value_or(QString()).trimmed(); !title.isEmpty()) {
        sourceTitle = title;
    }
    std::optional<int> avatarKind;
    // The kind is looked up only for a source with a title. A source that is neither a group nor a
    // channel leaves it empty, which also switches off the avatar path and the tap on the source
    // below.
    if (sourceTitle) {
        const int kind = message.forwardSourceConversationType().value_or(-1);
        if (kind == LocalConversation::typeGroup) {
            avatarKind = AppAvatarKind::Group;
        } else if (kind == LocalConversation::typeChannel) {
            avatarKind = AppAvatarKind::Channel;
        }
    }
    // Without a source title, sourceName stays empty only if the label names the real author. In
    // the example of 100 and 200 in a private chat, the label stands for 200 while
    // forwardAuthorUin is 100, so the "forwarded" text is added. A header with no author label
    // gets that text as well, as it would otherwise be blank.
    return MessageForwardHeaderData({
        .authorLabel = authorLabel,
        .prefix = sourceTitle ? std::optional<QString>(ConversationTexts::forwardedFrom()) : std::nullopt,
        // Headed by its forwarder, the message still says it was forwarded.
        .sourceName = sourceTitle ? sourceTitle
                                  : (authorLabel && author == message.forwardAuthorUin()
                                         ? std::nullopt
                                         : std::optional<QString>(ConversationTexts::forwarded())),
        .sourceAvatarKind = avatarKind,
        .sourceAvatarPath = avatarKind && message.forwardSourceConversationId()
            ? std::optional<QString>(names.conversationAvatars.value(*message.forwardSourceConversationId()))
            : std::nullopt,
        .authorTappable = authorLabel.has_value(),
        .sourceTappable = avatarKind.has_value(),
    });
}

MessageBubbleData build(const LocalMessage &message, const MessageRowContext &context)
{
    const DialogNames &names = *context.names;
    const bool outgoing = message.senderUin() == names.selfUin;
    const bool group = names.isGroup();
    const bool hasMedia = message.mediaRef().has_value();
    const int type = message.contentType();
    // A message with an outbox row ends up either pending or failed, never both, and one without a
    // row is neither. If the context has no outboxRowFailed callback, a row with an error text
    // still shows as pending.
    const auto pendingRow = context.window->outboxRowFor(message.messageId());
    // A row whose attempt met a broken connection keeps that error but waits for the reconnect
    // like the rows behind it: only a failure for good shows as one.
    const bool failed = pendingRow && !pendingRow->errorText().value_or(QString()).isEmpty() &&
                        context.outboxRowFailed && context.outboxRowFailed(pendingRow->clientMessageId());
    const bool selectionMode = context.selectionMode();
    const bool incomingGroup = group && !outgoing;

    MessageBubbleGestures gestures = MessageBubbleGesture::LongPress;
    // While messages are being selected, a tap on the text or on the media has to reach the
    // bubble, so both are on for every type. Reaction and reply taps are left out, as they would
    // compete with selecting.
    if (selectionMode) {
        gestures |= MessageBubbleGesture::Tap | MessageBubbleGesture::MediaTap;
    } else {
        // Voice notes (type 4) are not in this list, so their bubble reports no media tap outside
        // selection mode.
        if (hasMedia && (type == 1 || type == 2 || type == 3)) {
            gestures |= MessageBubbleGesture::MediaTap;
        }
        gestures |= MessageBubbleGesture::ReactionTap;
        if (!message.reactions().isEmpty()) {
            gestures |= MessageBubbleGesture::AddReaction;
        }
        if (message.replyTo()) {
            gestures |= MessageBubbleGesture::ReplyTap;
        }
    }
    // This stands outside the branch above, so the sender of an incoming group message can be
    // tapped in selection mode too.
    if (incomingGroup) {
        gestures |= MessageBubbleGesture::SenderTap;
    }
    // In selection mode the highlight means "selected" and nothing else, so context.highlighted is
    // ignored until the selection is empty again.
    const bool highlighted = context.selected.contains(message.messageId()) ||
                             (!selectionMode && context.highlighted == message.messageId());

    std::optional<QString> senderName;
    if (incomingGroup) {
        // value() gives an empty string for a sender missing from the participants, and the label
        // then falls back to one made from the UIN.
        const QString member = names.participantNames.value(message.senderUin());
        senderName = member.isEmpty() ? ConversationTexts::uinLabel(message.senderUin()) : member;
    }
    // Exactly one of the two allow flags below is true: the service lookup in a private chat with
    // another person, the remote lookup everywhere else.
    const bool remoteLookups = !privateWithPeer(names);
    // The media flags need a media reference as well as the type, so a type 2 message without one
    // is not marked as a video. With link previews disabled the image reference is withheld, while
    // the title and the other texts are still passed along with linkPreviewsEnabled as false.
    return MessageBubbleData({
        .text = message.textContent().value_or(QString()),
        .timeLabel = DialogTextHelpers::formatMsgTime(message.createdAt()),
        .isOutgoing = outgoing,
        .isImage = hasMedia && type == 1,
        .isVideo = hasMedia && type == 2,
        .isFile = hasMedia && type == 3,
        .isVoice = hasMedia && type == 4,
        .mediaRef = message.mediaRef(),
        .attachmentRef = message.mediaRef(),
        .autoDownloadPhotos = context.autoDownloadPhotos,
        .replyPreview = replyPreview(message, context),
        .linkPreviewUrl = message.linkPreviewUrl(),
        .linkPreviewTitle = message.linkPreviewTitle(),
        .linkPreviewDescription = message.linkPreviewDescription(),
        .linkPreviewSiteName = message.linkPreviewSiteName(),
        .linkPreviewImageRef = context.linkPreviewsEnabled ? message.linkPreviewImageRef() : std::nullopt,
        .linkPreviewsEnabled = context.linkPreviewsEnabled,
        .allowRemoteLinkPreview = remoteLookups,
        .allowServiceLinkPreview = !remoteLookups,
        .isEdited = message.editVersion() > 0,
        .editedLabel = ConversationTexts::edited(),
        .isReadByPeer = message.readByPeer(),
        .isPending = pendingRow && !failed,
        .isFailed = failed,
        .senderName = senderName,
        .isGroup = group,
        .senderAvatarPath = !outgoing && context.avatarPathForUin ? context.avatarPathForUin(message.senderUin())
                                                                   : std::nullopt,
        .senderHasPrivateNote = incomingGroup && context.hasPrivateNote && context.hasPrivateNote(message.senderUin()),
        .reactions = message.reactions(),
        .isHighlighted = highlighted,
        .forwardHeader = forwardHeader(message, names),
        .gestures = gestures,
    });
}

} // namespace MessageRowBuilder

namespace MessageRowBuilder {

bool showsTranscript(const LocalMessage &message, const MessageRowContext &context)
{
    return (message.contentType() == 2 || message.contentType() == 4) && message.mediaRef() && !context.selectionMode();
}

QVariantMap transcriptCard(const std::optional<LocalMessageTranscript> &transcript)
{
    if (!transcript) {
        return {};
    }
    // Readiness is tested before the status string, and the text is dereferenced on the strength
    // of it: isReady must hold only when a text is present.
    if (transcript->isReady()) {
        return {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("text"), transcript->text()->trimmed()}};
    }
    if (transcript->status() == QLatin1String("running")) {
        return {{QStringLiteral("state"), QStringLiteral("running")}, {QStringLiteral("text"), ConversationTexts::transcribing()}};
    }
    // Whatever is neither ready nor running ends here, including a status this function does not
    // know. A missing error reaches transcriptError as an empty string.
    return {{QStringLiteral("state"), QStringLiteral("error")},
            {QStringLiteral("text"), DialogErrorText::transcriptError(transcript->error().value_or(QString()))}};
}

} // namespace MessageRowBuilder
