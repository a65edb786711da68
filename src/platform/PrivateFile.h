#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

// Files that only their owner may read: every file the profile writes whole (settings, the saved login,
// keys, exported secrets). Each is made with mode 0600 from its first byte, whatever the umask, so no
// other user can open it even for a moment, and appears whole or not at all (a temporary file in the
// same directory, flushed to disk, then moved into place).
class PrivateFile
{
public:
    // Replaces the file's content, creating the file when missing. Throws FileSystemException; the
    // previous file stays intact on failure.
    static void write(const QString &path, QByteArrayView bytes);

    // Creates the file with the bytes unless a file of that name exists; false, and nothing written,
    // when one does (two processes racing to create it both end up reading the same file).
    static bool createNew(const QString &path, QByteArrayView bytes);

    // Creates the directory, and any missing parents, with mode 0700 for the last one; an existing
    // one that the group or others may use is made owner-only. Throws FileSystemException.
    static void ensureDirectory(const QString &path);

    // Takes every permission of the group and of others away from an existing file or directory
    // (0644 becomes 0600, 0755 becomes 0700); nothing there is nothing to do. Throws
    // FileSystemException.
    static void restrictToOwner(const QString &path);

    // Tests only: called by write after the bytes are staged and before they replace the target;
    // returning false aborts the write there, as a crash at that moment would.
    static void setBeforeCommitHookForTesting(std::function<bool(const QString &path)> hook);
};
