#pragma once

#include "protocol/MessageReactionEntry.h"
#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a sent message carries besides its conversation. Giving `ciphertext` chooses the end-to-end
// form, which also needs `targetDeviceId` and `x3dhHeader` and leaves `contentType` and `text` to the
// ciphertext.
struct SendMessageOptions
{
    int contentType = 0;
    std::optional<QString> text;
    std::optional<QString> mediaRef;
    std::optional<qint64> replyTo;
    std::optional<QString> clientMessageId;
    std::optional<QByteArray> ciphertext;
    std::optional<QString> targetDeviceId;
    std::optional<QByteArray> x3dhHeader;
    std::optional<qint64> forwardFromMessageId;
    std::optional<qint64> forwardAuthorUin;
    std::optional<qint64> forwardSourceConversationId;
    std::optional<int> forwardSourceConversationType;
    std::optional<QString> forwardSourceConversationTitle;
};

// The server's answer to a sent message: where it now stands, and the link preview the server made.
struct SendMessageResult
{
    qint64 messageId = 0;
    qint64 seq = 0;
    QDateTime createdAt;
    qint64 conversationId = 0;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;
    std::optional<QString> linkPreviewImageRef;

    static SendMessageResult fromTlv(const TlvMap &fields);

    friend bool operator==(const SendMessageResult &, const SendMessageResult &) = default;
};

// The server's answer to an edit: the message's edit count and time, and its new link preview.
struct EditMessageAckResult
{
    quint32 editVersion = 0;
    QDateTime editedAt;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;
    std::optional<QString> linkPreviewImageRef;

    static EditMessageAckResult fromTlv(const TlvMap &fields);

    friend bool operator==(const EditMessageAckResult &, const EditMessageAckResult &) = default;
};

// One message of a history page: a pushed message's fields without the conversation's kind and
// title, which the reader already knows.
struct HistoryMessage
{
    qint64 messageId = 0;
    qint64 seq = 0;
    qint64 conversationId = 0;
    qint64 senderUin = 0;
    QDateTime createdAt;
    int contentType = 0; // 0 text, 1 image, 2 video, 3 file, 4 voice note
    std::optional<QString> text;
    std::optional<QString> mediaRef;
    std::optional<qint64> replyTo;
    std::optional<qint64> forwardFromMessageId;
    std::optional<qint64> forwardAuthorUin;
    std::optional<qint64> forwardSourceConversationId;
    std::optional<int> forwardSourceConversationType;
    std::optional<QString> forwardSourceConversationTitle;
    quint32 editVersion = 0;
    std::optional<QDateTime> editedAt;
    std::optional<QByteArray> ciphertext;
    std::optional<QString> senderDeviceId;
    std::optional<QByteArray> x3dhHeader;
    QList<MessageReactionEntry> reactions;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;
    std::optional<QString> linkPreviewImageRef;

    // An item without its own conversation id belongs to the page's conversation.
    static HistoryMessage fromTlv(const TlvMap &fields, qint64 pageConversationId);

    friend bool operator==(const HistoryMessage &, const HistoryMessage &) = default;
};

// One page of a conversation's history, in the order the server gave it.
struct HistoryResult
{
    QList<HistoryMessage> messages;
    bool hasMore = false; // older messages exist before this page

    static HistoryResult fromTlv(const TlvMap &fields);

    friend bool operator==(const HistoryResult &, const HistoryResult &) = default;
};
