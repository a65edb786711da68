#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>

// A media file encrypted for upload, and the key that travels only inside the encrypted message.
struct EncryptedMediaBlob
{
    QByteArray blob;
    SecretBytes key;
};
