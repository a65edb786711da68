#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes a whole file so that readers see either the old or the new content, never a cut-off one:
// the bytes go to a temporary file in the same directory, are flushed, then renamed over the target.
class AtomicFile
{
public:
    // Throws FileSystemException when the file cannot be written; the previous file stays intact.
    static void write(const QString &path, const QByteArray &bytes);

    // Tests only: called after the bytes are written and before they replace the target; returning
    // false aborts the write there, as a crash at that moment would.
    static void setBeforeCommitHookForTesting(std::function<bool(const QString &path)> hook);
};
