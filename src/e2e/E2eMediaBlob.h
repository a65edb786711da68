#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/EncryptedMediaBlob.h"

#include <QByteArray>
#include <QByteArrayView>

class RandomSource;

// Media encrypted as one blob under a fresh key: version byte 1, the 12-byte nonce, the
// AES-256-GCM ciphertext and its 16-byte tag, with a fixed label as associated data.
//
// Media run to tens of megabytes, where a second buffer of that size costs more in fresh pages
// than the cipher itself: the large paths seal and open a blob where it lies. A frame is a
// buffer of the blob's size whose plaintext sits at plainOffset, filled by the caller (straight
// from the file); sealing turns it into the blob, opening turns a blob back into its plaintext in
// the same memory. Either copies only a buffer that is shared.
class E2eMediaBlob
{
public:
    static constexpr QByteArrayView associatedData = "TalvoMediaBlobV1";
    static constexpr char version = 1;
    static constexpr int overhead = 29;
    static constexpr int plainOffset = 13;

    // Uninitialised room for a plaintext of the given size; the plaintext goes at plainOffset.
    static QByteArray frame(qsizetype plainSize);

    // Seals a filled frame into the blob. Draws the 32 key bytes, then the 12 nonce bytes.
    // FormatException for a buffer smaller than a frame.
    static EncryptedMediaBlob seal(QByteArray frame, RandomSource &random);

    // The plaintext copied into a new frame and sealed: for small media and tests.
    static EncryptedMediaBlob encrypt(QByteArrayView plain, RandomSource &random);

    // The blob's plaintext, in the blob's own buffer. FormatException for a blob under 29 bytes or
    // of another version; a wrong key or altered bytes fail authentication, and whatever was
    // decrypted is wiped before the exception leaves.
    static QByteArray decrypt(QByteArray blob, const SecretBytes &key);
};
