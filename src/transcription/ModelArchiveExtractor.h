#pragma once

#include <QString>

// Unpacks a downloaded speech model archive (tar compressed with bzip2) from file to file in
// chunks, writing only the model's own files: names that climb out of the destination, absolute
// names, links, device files and every file the model does not need are skipped. Nothing is
// written through libarchive's disk writer; the entries are created here after their names are checked.
class ModelArchiveExtractor
{
public:
    // Synchronous: run it away from the event loop. Throws FileSystemException when the
    // destination cannot be written and FormatException when the archive is damaged or cut off.
    static void extractTarBz2(const QString &archivePath, const QString &destinationPath);

    // Whether an entry, by its normalised name, belongs to the default model: the archive's own
    // top folder entry ("."), or a file named like one of the model's files.
    static bool shouldExtractDefaultTranscriptionModelEntry(const QString &normalizedName);

    // The entry name with "." and ".." resolved, separators unified and no trailing separator.
    static QString normalizeEntryName(const QString &name);
};
