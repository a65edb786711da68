/*
 * Builds a fixed list of sample message bubbles, so that view tests and screenshots work on the
 * same data. bubbles() returns pairs of a name and a MessageBubbleData made from designated
 * Fields; reaction() supplies the reaction summaries of the one sample that carries some. The
 * functions are inline and the list is rebuilt on a call, so callers share no state and may change
 * the list they get. The media refs in the samples are plain keys: the media source a test pairs
 * with them has to know them, and FakeMessageMediaSource throws on loading a ref it has no file
 * for.
 */
#pragma once

#include "ui/message/MessageBubbleData.h"

#include <QList>
#include <QString>

#include <utility>

// One bubble of every kind, named, for the view tests and the gallery screenshots. Media refs:
// "img" (a local picture), "img-remote" (not on the device), "vid", "voice", "file".
namespace BubbleGallery {

using Fields = MessageBubbleData::Fields;

// Turns a UTF-8 literal, a count and a flag into the summary that Fields::reactions holds. The
// layout tests call it too, so a change to its signature or meaning reaches them as well. Nothing
// ties the count to the flag: the caller picks both, such as 2 with mine true for a chip that is
// shown as selected, and 1 with mine false for one that is not. Being inline, it can be included
// by several test sources without clashing definitions.
inline LocalReactionSummary reaction(const char *emoji, int count, bool mine)
{
    // fromUtf8 decodes the bytes explicitly, since one emoji takes several bytes in a char
    // literal: 👍 is four bytes, which become one surrogate pair, two QChars. The file therefore
    // has to stay saved as UTF-8; in another encoding the same call would decode to other
    // characters. Designated initializers have to follow the order in which the fields are
    // declared, so emoji, count and reactedByMe can't change places here.
    return LocalReactionSummary({.emoji = QString::fromUtf8(emoji), .count = count, .reactedByMe = mine});
}

// Every kind of bubble, named for the screenshots.
inline QList<std::pair<QString, MessageBubbleData>> bubbles()
{
    // The union of seven gesture flags, given to the two incoming group samples so that parts
    // which need a gesture, such as the sender name, the chips and the reply header, can answer in
    // them. The other samples leave gestures at the default. The layout's hit test reports the
    // plain row for a chip or reply header whose flag is missing, so dropping a flag here makes
    // that part inert. AddReaction also decides whether there is a + chip at all. A new kind of
    // gesture has to be added by hand.
    const auto all = MessageBubbleGesture::Tap | MessageBubbleGesture::LongPress | MessageBubbleGesture::ReactionTap
                     | MessageBubbleGesture::AddReaction | MessageBubbleGesture::ReplyTap
                     | MessageBubbleGesture::MediaTap | MessageBubbleGesture::SenderTap;
    // The name is what tells samples apart, so it has to stay unique for callers that look one up
    // or name a picture by it. pending sets isReadByPeer as well as isPending and so covers a
    // bubble with both. image-deferred uses img-remote and leaves autoDownloadPhotos at its
    // default, unlike the two images before it. link-stored brings its own title, description and
    // picture, while the other link samples give just a text with previews enabled. Fields left
    // out keep their defaults; those given must follow the declaration order of Fields.
    return {
        {QStringLiteral("text-incoming"), MessageBubbleData(Fields{.text = QStringLiteral("Hello! How are you?"),
                                                                   .timeLabel = QStringLiteral("09:05")})},
        {QStringLiteral("text-outgoing-read"),
         MessageBubbleData(Fields{.text = QStringLiteral("Fine, thanks. The report is ready and I sent it over."),
                                  .timeLabel = QStringLiteral("09:06"),
                                  .isOutgoing = true,
                                  .isEdited = true,
                                  .editedLabel = QStringLiteral("edited"),
                                  .isReadByPeer = true})},
        {QStringLiteral("pending"), MessageBubbleData(Fields{.text = QStringLiteral("On my way"),
                                                             .timeLabel = QStringLiteral("09:07"),
                                                             .isOutgoing = true,
                                                             .isReadByPeer = true,
                                                             .isPending = true})},
        {QStringLiteral("failed"), MessageBubbleData(Fields{.text = QStringLiteral("Could not send"),
                                                            .timeLabel = QStringLiteral("09:08"),
                                                            .isOutgoing = true,
                                                            .isFailed = true})},
        {QStringLiteral("group-reply-reactions"),
         MessageBubbleData(Fields{.text = QStringLiteral("Agreed, let's meet at noon."),
                                  .timeLabel = QStringLiteral("10:15"),
                                  .replyPreview = MessageReplyPreviewData({.authorLabel = QStringLiteral("Me"),
                                                                           .excerpt = QStringLiteral("Lunch today?"),
                                                                           .isOwn = true}),
                                  .senderName = QStringLiteral("Anna Petrova"),
                                  .isGroup = true,
                                  .senderHasPrivateNote = true,
                                  .reactions = {reaction("👍", 2, true), reaction("❤", 1, false)},
                                  .gestures = all})},
        {QStringLiteral("group-initial"),
         MessageBubbleData(Fields{.text = QStringLiteral("I'll bring the slides."),
                                  .timeLabel = QStringLiteral("10:16"),
                                  .senderName = QStringLiteral("boris"),
                                  .isGroup = true,
                                  .gestures = all})},
        {QStringLiteral("forwarded"),
         MessageBubbleData(Fields{.text = QStringLiteral("Release notes are out."),
                                  .timeLabel = QStringLiteral("11:00"),
                                  .isHighlighted = true,
                                  .forwardHeader = MessageForwardHeaderData({.authorLabel = QStringLiteral("Boris"),
                                                                             .prefix = QStringLiteral("Forwarded from"),
                                                                             .sourceName = QStringLiteral("Team news"),
                                                                             .sourceAvatarKind = 2,
                                                                             .authorTappable = true,
                                                                             .sourceTappable = true})})},
        {QStringLiteral("image-media-only"), MessageBubbleData(Fields{.timeLabel = QStringLiteral("12:00"),
                                                                      .isOutgoing = true,
                                                                      .isImage = true,
                                                                      .mediaRef = QStringLiteral("img"),
                                                                      .autoDownloadPhotos = true})},
        {QStringLiteral("image-caption"), MessageBubbleData(Fields{.text = QStringLiteral("Our new office"),
                                                                   .timeLabel = QStringLiteral("12:01"),
                                                                   .isImage = true,
                                                                   .mediaRef = QStringLiteral("img"),
                                                                   .autoDownloadPhotos = true})},
        {QStringLiteral("image-deferred"), MessageBubbleData(Fields{.timeLabel = QStringLiteral("12:02"),
                                                                    .isImage = true,
                                                                    .mediaRef = QStringLiteral("img-remote")})},
        {QStringLiteral("video"), MessageBubbleData(Fields{.text = QStringLiteral("clip.mp4"),
                                                           .timeLabel = QStringLiteral("12:03"),
                                                           .isVideo = true,
                                                           .mediaRef = QStringLiteral("vid")})},
        {QStringLiteral("voice"), MessageBubbleData(Fields{.text = QStringLiteral("ignored"),
                                                           .timeLabel = QStringLiteral("12:04"),
                                                           .isOutgoing = true,
                                                           .isVoice = true,
                                                           .mediaRef = QStringLiteral("voice")})},
        {QStringLiteral("file"), MessageBubbleData(Fields{.text = QStringLiteral("Invoice.pdf"),
                                                          .timeLabel = QStringLiteral("12:05"),
                                                          .isFile = true,
                                                          .mediaRef = QStringLiteral("file"),
                                                          .attachmentRef = QStringLiteral("file")})},
        {QStringLiteral("link-service"),
         MessageBubbleData(Fields{.text = QStringLiteral("Watch this https://www.youtube.com/watch?v=dQw4w9WgXcQ"),
                                  .timeLabel = QStringLiteral("12:06"),
                                  .linkPreviewsEnabled = true})},
        {QStringLiteral("link-stored"),
         MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/article"),
                                  .timeLabel = QStringLiteral("12:07"),
                                  .isOutgoing = true,
                                  .linkPreviewUrl = QStringLiteral("https://example.org/article"),
                                  .linkPreviewTitle = QStringLiteral("A long article about messaging"),
                                  .linkPreviewDescription = QStringLiteral("What makes a chat app feel fast."),
                                  .linkPreviewSiteName = QStringLiteral("Example"),
                                  .linkPreviewImageRef = QStringLiteral("img"),
                                  .linkPreviewsEnabled = true})},
        {QStringLiteral("link-picture"), MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/cat.png"),
                                                                  .timeLabel = QStringLiteral("12:09"),
                                                                  .isOutgoing = true,
                                                                  .linkPreviewsEnabled = true})},
        {QStringLiteral("link-audio"), MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/song.mp3"),
                                                                .timeLabel = QStringLiteral("12:08"),
                                                                .linkPreviewsEnabled = true})},
    };
}


} // namespace BubbleGallery
