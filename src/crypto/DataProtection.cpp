/*
 * Seals small values under a per-user key file and opens them again. protect() loads the key,
 * creating it if absent, and emits a version byte, a fresh nonce, the ciphertext and the tag.
 * unprotect() checks length and version first, then needs an existing key, because a new one could
 * not open old data. Both go through readKey, which vets the file before using its contents.
 */
#include "crypto/DataProtection.h"

#include "crypto/AesGcm.h"
#include "crypto/CryptoAuthenticationException.h"
#include "crypto/DataProtectionException.h"
#include "crypto/SecretBytes.h"
#include "crypto/SecureRandom.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString keyDirectoryName = QStringLiteral("talvo");
const QString keyFileName = QStringLiteral("data-protection.key");

// The version byte is authenticated too, so a blob cannot be passed off as another format.
const QByteArray associatedData = QByteArrayLiteral("talvo-data-protection");

// Byte 0 is the version and bytes 1 to 12 the nonce, so ciphertext starts at 13. A 10-byte
// plaintext becomes 13 + 10 + 16 = 39 bytes.
constexpr qsizetype headerSize = 1 + AesGcm::nonceSize;

DataProtectionException keyError(const QString &reason, const QString &path)
{
    return DataProtectionException(QStringLiteral("Data protection key ") + reason + QStringLiteral(", path = '") + path
                                   + QLatin1Char('\''));
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor on every way out of readKey, including its many throws. Copying is
// disabled because two owners would close the same number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

// The key, or nothing when there is no key file. Anything but this user's private file of exactly
// the key's size is refused.
std::optional<SecretBytes> readKey(const QString &path)
{
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // hanging if the path is a FIFO.
    const FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        // Only a missing file counts as "no key". Any other failure throws, so that
        // loadOrCreateKey does not go on to make a key when one may exist but cannot be read.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        if (errno == ELOOP) {
            throw keyError(QStringLiteral("file is a symbolic link"), path);
        }
        throw keyError(QStringLiteral("file cannot be opened: ") + errnoText(), path);
    }
    struct stat info
    {};
    // Inspects the open descriptor, not the path, so the checks below apply to the very file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) {
        throw keyError(QStringLiteral("file cannot be inspected: ") + errnoText(), path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw keyError(QStringLiteral("file is not a regular file"), path);
    }
    if (info.st_uid != ::geteuid()) {
        throw keyError(QStringLiteral("file belongs to another user"), path);
    }
    // Any group or other permission bit is enough to refuse: 0640 & 077 leaves 040, while 0600 and
    // 0400 leave 0.
    if ((info.st_mode & 077) != 0) {
        throw keyError(QStringLiteral("file is open to other users (mode ") + QString::number(info.st_mode & 0777, 8)
                           + QStringLiteral(", expected 600)"),
                       path);
    }
    if (info.st_size != AesGcm::keySize) {
        throw keyError(QStringLiteral("file has the wrong size (") + QString::number(info.st_size)
                           + QStringLiteral(" bytes, expected ") + QString::number(AesGcm::keySize) + QLatin1Char(')'),
                       path);
    }
    SecretBytes key(AesGcm::keySize);
    std::size_t offset = 0;
    // read() may return fewer bytes than asked or be interrupted by a signal, so it repeats until
    // the key is full. A return of 0 means the file ended early and is an error.
    while (offset < key.size()) {
        const ssize_t got = ::read(fd.get(), key.data() + offset, key.size() - offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw keyError(QStringLiteral("file cannot be read"), path);
        }
        offset += static_cast<std::size_t>(got);
    }
    return key;
}

SecretBytes loadOrCreateKey()
{
    const QString path = DataProtection::keyFilePath();
    if (auto key = readKey(path)) {
        return std::move(*key);
    }
    PrivateFile::ensureDirectory(QFileInfo(path).absolutePath());
    const SecretBytes fresh = SecureRandom::instance().secret(AesGcm::keySize);
    // Another process may have made the key in the meantime; then both use that one.
    PrivateFile::createNew(path, fresh.view());
    // Returns what is on disk, not the fresh bytes, so that a process that lost the race does not
    // seal data under a key nobody stored. Reading back also applies all the file checks.
    if (auto key = readKey(path)) {
        return std::move(*key);
    }
    throw keyError(QStringLiteral("file vanished after it was created"), path);
}

SecretBytes loadExistingKey()
{
    const QString path = DataProtection::keyFilePath();
    if (auto key = readKey(path)) {
        return std::move(*key);
    }
    throw keyError(QStringLiteral("file is missing, so data protected under it cannot be read"), path);
}

} // namespace

QString DataProtection::keyFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) {
        throw DataProtectionException(
            QStringLiteral("No per-user configuration directory for the data protection key"));
    }
    return QDir(config).filePath(keyDirectoryName + QLatin1Char('/') + keyFileName);
}

QByteArray DataProtection::protect(QByteArrayView plaintext)
{
    const SecretBytes key = loadOrCreateKey();
    QByteArray out;
    // Reserving the final size up front lets the later resize grow the array without moving it.
    out.reserve(headerSize + plaintext.size() + AesGcm::tagSize);
    out.append(static_cast<char>(formatVersion));
    out.append(SecureRandom::instance().bytes(AesGcm::nonceSize));
    out.resize(headerSize + plaintext.size() + AesGcm::tagSize);
    QByteArray aad = associatedData;
    aad.append(static_cast<char>(formatVersion));
    // The nonce is read from inside out while the ciphertext is written behind it; the two ranges
    // do not overlap.
    AesGcm::encryptInto(key, QByteArrayView(out).sliced(1, AesGcm::nonceSize), plaintext, aad, out.data() + headerSize);
    return out;
}

QByteArray DataProtection::unprotect(QByteArrayView protectedData)
{
    // The minimum is 13 + 16 = 29 bytes, which is exactly what an empty plaintext produces. It
    // also keeps front() and the slices below within bounds.
    if (protectedData.size() < headerSize + AesGcm::tagSize) {
        throw DataProtectionException(QStringLiteral("Protected data is too short."));
    }
    if (protectedData.front() != static_cast<char>(formatVersion)) {
        throw DataProtectionException(QStringLiteral("Protected data has an unknown format."));
    }
    const SecretBytes key = loadExistingKey();
    // Must be built byte for byte as in protect(), or the tag check fails on intact data.
    QByteArray aad = associatedData;
    aad.append(static_cast<char>(formatVersion));
    try {
        return AesGcm::decrypt(key, protectedData.sliced(1, AesGcm::nonceSize), protectedData.sliced(headerSize), aad);
    } catch (const CryptoAuthenticationException &) {
        // GCM cannot tell altered data from a wrong key, hence one message for both. Other
        // CryptoExceptions pass through unchanged.
        throw DataProtectionException(QStringLiteral("Protected data was altered or protected under another key."));
    }
}
