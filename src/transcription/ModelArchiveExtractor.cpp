/*
 * Reads a bzip2-compressed tar with libarchive and creates the wanted files itself. Each entry's
 * name is normalised and tested against the destination, then its type and base name decide
 * whether it is kept. A kept file has its size tested twice, first as the header states it and
 * then as the data arrives. One disk guard serves the whole run. An unwanted entry needs no
 * clean-up, since reading the next header skips its data.
 */
#include "transcription/ModelArchiveExtractor.h"

#include "platform/FileSystemException.h"
#include "platform/FormatException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>

namespace {

constexpr size_t archiveBlockBytes = 64 * 1024;

// Deleter for the reader handle. Freeing it also closes the archive file, so an exception halfway
// leaves nothing open.
struct ArchiveReader
{
    void operator()(archive *a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveReader>;

[[noreturn]] void damaged(archive *a, const QString &archivePath)
{
    // The message belongs to the handle, so it is copied into the exception before unwinding frees
    // the handle. It can be null.
    const char *reason = archive_error_string(a);
    throw FormatException(QStringLiteral("Cannot read the model archive %1: %2")
                              .arg(archivePath, reason ? QString::fromUtf8(reason) : QStringLiteral("unknown error")));
}

// Prefers the UTF-8 form of the name and falls back to the raw bytes in the local file name
// encoding. With neither, the name is empty and extractTarBz2 skips the entry.
QString entryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry)) {
        return QString::fromUtf8(utf8);
    }
    if (const char *raw = archive_entry_pathname(entry)) {
        return QFile::decodeName(raw);
    }
    return {};
}

[[noreturn]] void tooLarge(const QString &target, qint64 size, qint64 maxBytes)
{
    throw FormatException(
        QStringLiteral("Model archive entry for %1 is too large: %2 bytes or more, at most %3 allowed")
            .arg(target)
            .arg(size)
            .arg(maxBytes));
}

bool isInside(const QString &target, const QString &root)
{
    // The slash keeps siblings out: with the root "/tmp/model", "/tmp/model2/x" shares the prefix
    // but is not inside. A root of "/" already ends in one.
    return target == root || target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

void writeEntryData(archive *a, const QString &archivePath, const QString &target, qint64 maxBytes,
                    DiskSpaceGuard &disk)
{
    // The archive may hold a file without an entry for its folder, or the folder entry may have
    // been skipped.
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        throw FileSystemException(QStringLiteral("Cannot create folder"), QFileInfo(target).absolutePath());
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw FileSystemException(QStringLiteral("Cannot write file: ") + out.errorString(), target);
    }
    std::array<char, archiveBlockBytes> buffer;
    qint64 written = 0;
    for (;;) {
        const la_ssize_t read = archive_read_data(a, buffer.data(), buffer.size());
        if (read == 0) {
            break;
        }
        // Warnings are negative too, so unlike a warning on a header, one on the data counts as
        // damage.
        if (read < 0) {
            damaged(a, archivePath);
        }
        // The header's size was checked; the data is counted too, whatever the header said.
        written += read;
        // Tested before the write, so the file never grows past maxBytes.
        if (written > maxBytes) {
            tooLarge(target, written, maxBytes);
        }
        disk.claim(read);
        if (out.write(buffer.data(), read) != read) {
            throw FileSystemException(QStringLiteral("Cannot write file: ") + out.errorString(), target);
        }
    }
    // QFile buffers small writes, so a full disk may show only here; the close in the destructor
    // would not report it.
    if (!out.flush()) {
        throw FileSystemException(QStringLiteral("Cannot write file: ") + out.errorString(), target);
    }
}

} // namespace

QString ModelArchiveExtractor::normalizeEntryName(const QString &name)
{
    QString unified = name;
    // Backslashes go first so that cleanPath sees them as separators: "a\..\..\x" becomes "../x",
    // which the caller then rejects.
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(unified);
}

bool ModelArchiveExtractor::shouldExtractDefaultTranscriptionModelEntry(const QString &normalizedName)
{
    // Other folder entries are not wanted by themselves; writeEntryData creates the folders that a
    // kept file needs.
    if (normalizedName == QLatin1String(".")) {
        return true;
    }
    static const QStringList modelFiles{QStringLiteral("tokens.txt"), QStringLiteral("bpe.model"),
                                        QStringLiteral("encoder.int8.onnx"), QStringLiteral("decoder.int8.onnx"),
                                        QStringLiteral("joiner.int8.onnx")};
    // Only the last segment is compared, so "some/folder/tokens.txt" matches at any depth, and the
    // file keeps its folders below the destination.
    const QString baseName = normalizedName.section(QLatin1Char('/'), -1);
    return modelFiles.contains(baseName);
}

void ModelArchiveExtractor::extractTarBz2(const QString &archivePath, const QString &destinationPath)
{
    extractTarBz2(archivePath, destinationPath, Limits());
}

void ModelArchiveExtractor::extractTarBz2(const QString &archivePath, const QString &destinationPath,
                                          const Limits &limits)
{
    if (!QDir().mkpath(destinationPath)) {
        throw FileSystemException(QStringLiteral("Cannot create folder"), destinationPath);
    }
    // isInside compares plain text, so the root must be absolute and cleaned in the same way as
    // the targets.
    const QString root = QDir::cleanPath(QFileInfo(destinationPath).absoluteFilePath());
    DiskSpaceGuard disk(root, limits.disk);

    ArchivePtr reader(archive_read_new());
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), archiveBlockBytes) != ARCHIVE_OK) {
        damaged(reader.get(), archivePath);
    }

    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // An entry read with a warning is still usable; only the worse statuses end the run.
        if (status < ARCHIVE_WARN) {
            damaged(reader.get(), archivePath);
        }
        const QString name = normalizeEntryName(entryName(entry));
        // In a cleaned relative path, ".." can remain only at the front, so testing the start of
        // the name is enough.
        if (name.isEmpty() || QDir::isAbsolutePath(name) || name == QLatin1String("..")
            || name.startsWith(QLatin1String("../"))) {
            continue;
        }
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
        if (!isInside(target, root)) {
            continue;
        }
        // Only plain folders and plain files: links (symbolic or hard) could point writes or
        // readers outside the model, and device files, pipes and sockets have no place in it.
        const auto type = archive_entry_filetype(entry);
        const bool folder = type == AE_IFDIR;
        // A tar hard link can carry the type of a regular file, hence the separate test.
        const bool file = type == AE_IFREG && !archive_entry_hardlink(entry);
        if ((!folder && !file) || !shouldExtractDefaultTranscriptionModelEntry(name)) {
            continue;
        }
        if (folder) {
            if (!QDir().mkpath(target)) {
                throw FileSystemException(QStringLiteral("Cannot create folder"), target);
            }
        } else {
            // An entry without a stated size counts as 0 here, and the counting in writeEntryData
            // is then its only limit.
            const qint64 size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
            // The default limit is 2 << 30, or 2147483648 bytes; an entry of exactly that size
            // passes and one byte more throws.
            if (size > limits.maxEntryBytes) {
                tooLarge(target, size, limits.maxEntryBytes);
            }
            // Asked for the whole file before it is created, so a file known not to fit leaves no
            // partial copy.
            disk.ensureRoomFor(size);
            writeEntryData(reader.get(), archivePath, target, limits.maxEntryBytes, disk);
        }
    }
}
