#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

// Names a received end-to-end encrypted copy whose plaintext is kept until its message is stored:
// the sender device (its canonical id) and the SHA-256 of the ciphertext. Reading a copy spends
// its key, so the plaintext is kept in the transaction that spends it; a later copy of the same
// message (from history after a crash, say) reads from it, and storing the message forgets it.
// The kept plaintext belongs to one message of one conversation: the same ciphertext brought
// under another does not read from it.
struct ReadCopyId
{
    // How long a kept plaintext waits for its message; after that the message will not come.
    static constexpr std::chrono::days keptFor{30};

    QString senderDeviceId;
    QByteArray ciphertextDigest;
    // The message the copy came as; none where the reader did not name it.
    qint64 conversationId = 0;
    std::optional<qint64> messageId;

    static ReadCopyId of(const QString &senderDeviceId, QByteArrayView ciphertext, qint64 conversationId,
                         std::optional<qint64> messageId);

    friend bool operator==(const ReadCopyId &, const ReadCopyId &) = default;
};
