#pragma once

#include "remote/RdDirectoryListing.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Clock;

// Where a side's file roots come from: the user's profile folder (none: no roots at all) and the
// folders of this program, which stay outside the roots wherever they lie.
struct RdFileRootsSource
{
    std::function<std::optional<QString>()> profileFolder;
    std::function<QStringList()> programFolders;

    // USERPROFILE when set and not blank, else the home folder; the program's profile folders and
    // the data protection key's folder.
    static RdFileRootsSource fromEnvironment();
};

// The only way the remote desktop engine touches files for listings, transfers and clipboard
// files: every path is confined to the profile folder and its "Desktop", "Documents" and
// "Downloads" (POSIX rules, compared case-sensitively). Checks apply to the real path (links
// resolved; for a path not there yet, the real path of its nearest existing parent), so neither
// ".." nor a link leads out of the roots; the program's own folders (the profiles' data and
// temporary roots, the data protection key) are never inside them. Failures throw StateError with
// the texts the peer is shown; file system errors pass through. Holds no state of its own.
class RemoteDesktopFileSystemHelper
{
public:
    static inline const QString clipboardFolderName = QStringLiteral("Talvo Clipboard");
    static inline const QString fallbackFileName = QStringLiteral("transfer.bin");

    RemoteDesktopFileSystemHelper(RdFileRootsSource source, Clock &clock);

    // The list of roots for no path or a blank one, else the folder's children inside the roots.
    RdDirectoryListing listDirectory(const std::optional<QString> &path) const;
    // The real path of a regular file inside the roots.
    QString resolveReadableFile(const QString &path) const;
    // The path under which an incoming file is stored (not created; the folder is): a safe name,
    // numbered "name (n).ext" from 1 while taken unless overwriting.
    QString allocateTargetFile(const QString &directory, const QString &name, bool overwrite) const;
    // A new empty folder "Talvo Clipboard/<label>-<epoch ms>" inside the given one.
    QString createClipboardBatchDirectory(const QString &directory, const QString &label) const;
    // That folder's path for a folder of the other side, created by nobody here.
    static QString clipboardBatchPath(const QString &directory, const QString &label, qint64 nowMs);
    // The normalised folder path when its real path lies inside the roots; throws otherwise.
    QString requireDirectoryInRoots(const QString &directory) const;
    // Whether a normalised path's real path lies inside the roots.
    bool isWithinAllowedRoots(const QString &path) const;
    // The last segment of a path written with "/" or "\" separators.
    static QString displayNameForPath(const QString &path);

private:
    struct Root
    {
        QString label;
        QString path;
    };

    // The real paths of the roots and of the program's folders, taken once for a run of checks.
    struct AllowedRealPaths
    {
        QStringList roots;
        QStringList excluded;

        // Whether a real path lies inside a root and outside the program's folders.
        bool allows(const QString &real) const;
    };

    QList<Root> _rootFolders() const;
    AllowedRealPaths _allowedRealPaths() const;
    QList<RdFileEntry> _roots() const;
    void _assertWithinAllowedRoots(const QString &path) const;
    std::optional<QString> _parentPath(const QString &directory) const;

    RdFileRootsSource _source;
    Clock &_clock;
};
