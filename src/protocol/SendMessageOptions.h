#pragma once

#include <QByteArray>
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
