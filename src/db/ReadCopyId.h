#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Names a received end-to-end encrypted copy whose plaintext is kept until its message is stored:
// the sender device (its canonical id) and the SHA-256 of the ciphertext. Reading a copy spends
// its key, so the plaintext is kept in the transaction that spends it; a later copy of the same
// message (from history after a crash, say) reads from it, and storing the message forgets it.
struct ReadCopyId
{
    QString senderDeviceId;
    QByteArray ciphertextDigest;

    static ReadCopyId of(const QString &senderDeviceId, QByteArrayView ciphertext);

    friend bool operator==(const ReadCopyId &, const ReadCopyId &) = default;
};
