#pragma once

#include "e2e/DecryptedPmPayload.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// A copy of a private message that the server delivered to this device.
struct ReceivedPmCopy
{
    QByteArray ciphertext;
    qint64 conversationId = 0;
    std::optional<qint64> replyTo;
    QString senderDeviceId;
    QString senderUin;
    std::optional<QByteArray> sessionHeader;
    // The server's id of the message it came as, when known.
    std::optional<qint64> messageId;
};

// What the decryption of one copy gave: its payload, or why it failed.
struct PmDecryption
{
    std::optional<DecryptedPmPayload> payload;
    std::exception_ptr failure;
};
