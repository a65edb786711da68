#pragma once

#include "platform/DiskSpaceGuard.h"

#include <QString>

// Unpacks a downloaded speech model archive (tar compressed with bzip2) from file to file in
// chunks, writing only the model's own files: names that climb out of the destination, absolute
// names, links, device files and every file the model does not need are skipped. Nothing is
// written through libarchive's disk writer; the entries are created here after their names are checked.
// A few megabytes of archive can unpack to far more: each file has a size limit, and the disk keeps
// a reserve free.
class ModelArchiveExtractor
{
public:
    struct Limits
    {
        // No file of a speech model comes near this; a larger entry is a broken or hostile archive.
        qint64 maxEntryBytes = qint64(2) << 30;
        DiskSpaceGuard::Policy disk = DiskSpaceGuard::Policy::system();
    };

    // Synchronous: run it away from the event loop. Throws FileSystemException when the
    // destination cannot be written or the disk would fill, and FormatException when the archive is
    // damaged, cut off or holds a wanted file larger than the limit. Files written before a failure
    // stay: the destination is a workspace that the caller deletes.
    static void extractTarBz2(const QString &archivePath, const QString &destinationPath);
    static void extractTarBz2(const QString &archivePath, const QString &destinationPath, const Limits &limits);

    // Whether an entry, by its normalised name, belongs to the default model: the archive's own
    // top folder entry ("."), or a file named like one of the model's files.
    static bool shouldExtractDefaultTranscriptionModelEntry(const QString &normalizedName);

    // The entry name with "." and ".." resolved, separators unified and no trailing separator.
    static QString normalizeEntryName(const QString &name);
};
