#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/EncryptedMediaBlob.h"

#include <QByteArray>
#include <QByteArrayView>

class RandomSource;

// Media encrypted as one blob under a fresh key: version byte 1, the 12-byte nonce, the
// AES-256-GCM ciphertext and its 16-byte tag, with a fixed label as associated data.
class E2eMediaBlob
{
public:
    static constexpr QByteArrayView associatedData = "TalvoMediaBlobV1";
    static constexpr char version = 1;
    static constexpr int overhead = 29;

    // Draws the 32 key bytes, then the 12 nonce bytes.
    static EncryptedMediaBlob encrypt(QByteArrayView plain, RandomSource &random);

    // FormatException for a blob under 29 bytes or of another version; a wrong key or altered
    // bytes fail authentication.
    static QByteArray decrypt(QByteArrayView blob, const SecretBytes &key);
};
