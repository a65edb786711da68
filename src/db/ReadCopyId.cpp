#include "db/ReadCopyId.h"

#include <QCryptographicHash>

ReadCopyId ReadCopyId::of(const QString &senderDeviceId, QByteArrayView ciphertext)
{
    return ReadCopyId{senderDeviceId.trimmed().toLower(),
                      QCryptographicHash::hash(ciphertext, QCryptographicHash::Sha256)};
}
