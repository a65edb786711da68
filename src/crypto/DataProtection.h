#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Per-user protection of small secrets at rest: only the same user on the same machine can read a
// protected value back. The bytes are sealed with AES-256-GCM under a random key kept in the user's
// configuration directory ("talvo/data-protection.key", mode 0600, made on first use).
//
// A key file that is not this user's private 32-byte file is refused, never replaced: making a new key
// would silently lose everything protected under the old one.
class DataProtection
{
public:
    static constexpr int formatVersion = 1;

    // Throws DataProtectionException when the key is unsafe or cannot be made, FileSystemException when
    // its directory cannot be created.
    static QByteArray protect(QByteArrayView plaintext);

    // Throws DataProtectionException for data that is malformed, altered or protected under another
    // key, and when the key is missing or unsafe.
    static QByteArray unprotect(QByteArrayView protectedData);

    // Where the key lives. Throws DataProtectionException when the user has no configuration directory.
    static QString keyFilePath();
};
