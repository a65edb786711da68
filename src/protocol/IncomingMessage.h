#pragma once

#include "protocol/MessageReactionEntry.h"
#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A message as the server delivers it (new-message push).
struct IncomingMessage
{
    qint64 messageId = 0;
    qint64 seq = 0; // position in the conversation; messages are ordered by it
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
    std::optional<QByteArray> ciphertext;     // end-to-end envelope of a private message
    std::optional<QString> senderDeviceId;    // the device that encrypted it
    std::optional<QByteArray> x3dhHeader;     // the session header that travels with it
    QList<MessageReactionEntry> reactions;
    std::optional<int> conversationType;      // for a receiver that does not know the conversation yet
    std::optional<QString> conversationTitle;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;
    std::optional<QString> linkPreviewImageRef;

    static IncomingMessage fromTlv(const TlvMap &fields);

    friend bool operator==(const IncomingMessage &, const IncomingMessage &) = default;
};
