#include "db/ReadCopyId.h"

#include <QCryptographicHash>

ReadCopyId ReadCopyId::of(const QString &senderDeviceId, QByteArrayView ciphertext, qint64 conversationId,
                          std::optional<qint64> messageId)
{
    return ReadCopyId{senderDeviceId.trimmed().toLower(),
                      QCryptographicHash::hash(ciphertext, QCryptographicHash::Sha256), conversationId, messageId};
}
