#pragma once

#include "protocol/MessageReactionEntry.h"
#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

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
