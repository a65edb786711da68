/*
 * Confines file access to what really lies under a few folders of the user's profile and outside
 * the program's own folders. A path is trimmed, required to be absolute and cleaned; realPath then
 * resolves its links, and the result is compared with the roots and exclusions, which are resolved
 * the same way. Listing, reading, choosing a target name and making a clipboard folder all go
 * through this check. A refused path is thrown as StateError, a folder that cannot be made as
 * FileSystemException. The folders are asked from the source again for each check, so a changed
 * profile counts at once.
 */
#include "remote/RemoteDesktopFileSystemHelper.h"

#include "crypto/DataProtection.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/StateError.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Links followed while resolving one path before it counts as leading nowhere.
constexpr int maxLinkHops = 40;

const QString outsideRootsText = QStringLiteral("Path is outside allowed file-manager roots: ");

// Cleans on the text alone: " /home/u/../v/ " becomes "/home/v". Links are not looked at here;
// realPath does that later. The two texts let directory and file callers word their own errors.
QString normalized(const QString &path, const QString &emptyText, const QString &relativeText)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        throw StateError(emptyText);
    }
    if (!trimmed.startsWith(u'/')) {
        throw StateError(relativeText + trimmed);
    }
    return QDir::cleanPath(trimmed);
}

QString normalizeDirectoryPath(const QString &path)
{
    return normalized(path, QStringLiteral("Directory path is empty."), QStringLiteral("Directory path must be absolute: "));
}

QString normalizeFilePath(const QString &path)
{
    return normalized(path, QStringLiteral("File path is empty."), QStringLiteral("File path must be absolute: "));
}

// Where an absolute path really leads: every link resolved; a part not there yet is kept as
// written below the real path of its nearest existing parent. Empty when links go round in circles.
QString realPath(const QString &path)
{
    // Walks upward from the full path until something exists, collecting the names passed on the
    // way. With only /home/u present, /home/u/new/a.txt collects "new" and "a.txt" and puts them
    // back below the real path of /home/u.
    QString current = QDir::cleanPath(path);
    QStringList missing;
    // Only a followed link counts as a hop; steps to a parent need no limit, as they end at the
    // root.
    for (int hops = 0; hops <= maxLinkHops;) {
        const QFileInfo info(current);
        if (info.exists()) {
            QString real = info.canonicalFilePath();
            for (const QString &segment : std::as_const(missing)) {
                real = QDir::cleanPath(real + u'/' + segment);
            }
            return real;
        }
        // Tested after exists(), which follows links, so a link that gets here has no existing
        // target. Names already collected stay and are later joined below that target.
        if (info.isSymLink()) {
            // A dangling link: whatever is made through it lands at its target.
            current = QDir::cleanPath(QDir(info.path()).absoluteFilePath(info.symLinkTarget()));
            ++hops;
            continue;
        }
        const QString parent = info.path();
        if (parent == current) {
            return current;
        }
        // Prepended because the walk goes from the last name to the first, while the joining above
        // needs them in path order.
        missing.prepend(info.fileName());
        current = parent;
    }
    return QString();
}

// One entry of a folder as its information reads, links followed.
struct Child
{
    QString name;
    // Tells about the entry itself; the fields below describe what a link leads to.
    bool isLink = false;
    bool isDirectory = false;
    qint64 size = 0;
    qint64 modifiedAtMs = 0;
};

// The entries of a real folder path, each with one stat of its own (two for a link): a dangling
// link, or an entry whose information cannot be read, is left out; an unreadable folder has none.
std::vector<Child> readChildren(const QString &folder)
{
    std::vector<Child> children;
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return children;
    }
    // Entries are looked up relative to the open folder, so no full path is built for each;
    // closedir also closes this descriptor.
    const int fd = dirfd(dir);
    while (const dirent *item = readdir(dir)) {
        const char *name = item->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0) {
            continue;
        }
        struct stat status
        {};
        if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // Kept before the second fstatat, which overwrites status with the link target's
        // information.
        const bool isLink = S_ISLNK(status.st_mode);
        if (isLink && fstatat(fd, name, &status, 0) != 0) {
            continue;
        }
        // Epoch milliseconds rounded down (the nanoseconds never make it negative).
        const qint64 modifiedAtMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
        children.push_back(
            {QFile::decodeName(name), isLink, S_ISDIR(status.st_mode), qint64(status.st_size), modifiedAtMs});
    }
    closedir(dir);
    return children;
}

// The added slash keeps a mere name prefix from matching: /home/u holds /home/u/a but not
// /home/u2. A folder of "/" keeps its single slash. Empty paths are turned away first, as an empty
// folder would otherwise become "/" and hold every absolute path.
bool contains(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty()) {
        return false;
    }
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// A file or a link (even a dangling one) already holds the name.
bool isTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void makeDirectory(const QString &path)
{
    // mkpath makes missing parents as well and succeeds when the folder is already there.
    if (!QDir().mkpath(path)) {
        throw FileSystemException(QStringLiteral("Cannot create directory"), path);
    }
}

// "name" and ".ext" of a file name; a leading dot starts no extension.
std::pair<QString, QString> splitExtension(const QString &name)
{
    // The last dot counts: "archive.tar.gz" gives "archive.tar" and ".gz". Without a dot the index
    // is -1, and for ".profile" it is 0; both keep the whole name as the base.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

} // namespace

RdFileRootsSource RdFileRootsSource::fromEnvironment()
{
    // Both members are functions rather than values, so the environment and the folders are read
    // at each use.
    return {
        [] {
            const QString profile = qEnvironmentVariable("USERPROFILE").trimmed();
            return std::optional(profile.isEmpty() ? QDir::homePath() : profile);
        },
        [] {
            QStringList folders = StoragePaths::programFolders();
            try {
                folders.append(QFileInfo(DataProtection::keyFilePath()).path());
            } catch (...) {
                // Without a configuration folder there is no key to keep out.
            }
            return folders;
        },
    };
}

RemoteDesktopFileSystemHelper::RemoteDesktopFileSystemHelper(RdFileRootsSource source, Clock &clock)
    : _source(std::move(source)), _clock(clock)
{}

QList<RemoteDesktopFileSystemHelper::Root> RemoteDesktopFileSystemHelper::_rootFolders() const
{
    // Without a source function or with a blank profile there are no roots, and so no path is
    // allowed.
    const std::optional<QString> profile = _source.profileFolder ? _source.profileFolder() : std::nullopt;
    if (!profile || profile->trimmed().isEmpty()) {
        return {};
    }
    const QString home = profile->trimmed();
    const QDir homeDir(home);
    return {
        {QStringLiteral("Home"), home},
        {QStringLiteral("Desktop"), homeDir.filePath(QStringLiteral("Desktop"))},
        {QStringLiteral("Documents"), homeDir.filePath(QStringLiteral("Documents"))},
        {QStringLiteral("Downloads"), homeDir.filePath(QStringLiteral("Downloads"))},
    };
}

RemoteDesktopFileSystemHelper::AllowedRealPaths RemoteDesktopFileSystemHelper::_allowedRealPaths() const
{
    AllowedRealPaths allowed;
    for (const Root &root : _rootFolders()) {
        // A relative folder would be resolved against the working directory, so it is neither a
        // root nor an exclusion.
        if (root.path.startsWith(u'/')) {
            allowed.roots.append(realPath(root.path));
        }
    }
    const QStringList programFolders = _source.programFolders ? _source.programFolders() : QStringList();
    for (const QString &folder : programFolders) {
        if (folder.startsWith(u'/')) {
            allowed.excluded.append(realPath(folder));
        }
    }
    return allowed;
}

bool RemoteDesktopFileSystemHelper::AllowedRealPaths::allows(const QString &real) const
{
    if (real.isEmpty()) {
        return false;
    }
    const auto holdsIt = [&real](const QString &folder) { return contains(folder, real); };
    // An exclusion wins over a root: with root /home/u and program folder /home/u/app,
    // /home/u/a.txt is allowed and /home/u/app/key is not.
    return std::any_of(roots.begin(), roots.end(), holdsIt) && std::none_of(excluded.begin(), excluded.end(), holdsIt);
}

bool RemoteDesktopFileSystemHelper::isWithinAllowedRoots(const QString &path) const
{
    // Works for a path that does not exist yet, judged by where its nearest existing parent really
    // lies. As the roots are resolved too, a home folder that is itself a link still matches.
    const QString real = realPath(path);
    return !real.isEmpty() && _allowedRealPaths().allows(real);
}

void RemoteDesktopFileSystemHelper::_assertWithinAllowedRoots(const QString &path) const
{
    if (!isWithinAllowedRoots(path)) {
        throw StateError(outsideRootsText + path);
    }
}

QList<RdFileEntry> RemoteDesktopFileSystemHelper::_roots() const
{
    QList<RdFileEntry> entries;
    QStringList seen;
    for (const Root &root : _rootFolders()) {
        const QString key = QDir::cleanPath(root.path);
        if (seen.contains(key)) {
            continue;
        }
        seen.append(key);
        // A profile need not have every folder, so those that are absent, or that really lie
        // outside the allowed area, are not offered.
        if (QFileInfo(root.path).isDir() && isWithinAllowedRoots(key)) {
            RdFileEntry entry;
            entry.name = root.label;
            entry.path = root.path;
            entry.isDirectory = true;
            entry.isRoot = true;
            entries.append(entry);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const RdFileEntry &a, const RdFileEntry &b) { return a.name.toLower() < b.name.toLower(); });
    return entries;
}

std::optional<QString> RemoteDesktopFileSystemHelper::_parentPath(const QString &directory) const
{
    // A root inside the profile folder (Desktop) has the profile folder as parent.
    const QString parent = QFileInfo(directory).path();
    // For /home/u/Desktop the parent is /home/u; for the root /home/u it would be /home, which no
    // root holds, so there is none. At "/" the parent equals the folder itself.
    if (parent == directory || !isWithinAllowedRoots(parent)) {
        return std::nullopt;
    }
    return parent;
}

RdDirectoryListing RemoteDesktopFileSystemHelper::listDirectory(const std::optional<QString> &path) const
{
    RdDirectoryListing listing;
    // No path or a blank one asks for the list of roots, the starting point of browsing, which has
    // neither a current nor a parent path.
    if (!path || path->trimmed().isEmpty()) {
        listing.isRoots = true;
        listing.entries = _roots();
        return listing;
    }
    const QString directory = requireDirectoryInRoots(*path);
    // Two forms of the folder are kept: the real one is read and checked, the one as asked builds
    // the paths handed back, so browsing through a link stays under the link's name.
    const QString real = realPath(directory);
    if (!QFileInfo(real).isDir()) {
        throw StateError(QStringLiteral("Directory not found: ") + directory);
    }
    // Resolved once for the whole listing, as doing it for every entry would resolve all the roots
    // again each time.
    const AllowedRealPaths allowed = _allowedRealPaths();
    const QString realPrefix = real.endsWith(u'/') ? real : real + u'/';
    const QString childPrefix = directory.endsWith(u'/') ? directory : directory + u'/';
    // Each entry with its sort key, worked out once rather than at every comparison.
    std::vector<std::pair<QString, RdFileEntry>> keyed;
    for (const Child &child : readChildren(real)) {
        const QString childPath = childPrefix + child.name;
        // Only a link can lead elsewhere; anything else lies where its folder really is.
        const QString childReal = child.isLink ? realPath(childPath) : realPrefix + child.name;
        // A link leading out of the roots and the program's folders are left out.
        if (!allowed.allows(childReal)) {
            continue;
        }
        RdFileEntry entry;
        entry.name = child.name;
        entry.path = childPath;
        entry.isDirectory = child.isDirectory;
        // Only files get a size; for a folder the field keeps its default.
        if (!entry.isDirectory) {
            entry.size = child.size;
        }
        entry.modifiedAtMs = child.modifiedAtMs;
        keyed.emplace_back(child.name.toLower(), std::move(entry));
    }
    // Folders come first, then names without regard to case: folders "b" and "A" with file "a.txt"
    // sort as "A", "b", "a.txt".
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.second.isDirectory != b.second.isDirectory) {
            return a.second.isDirectory;
        }
        return a.first < b.first;
    });
    listing.entries.reserve(qsizetype(keyed.size()));
    for (auto &[key, entry] : keyed) {
        listing.entries.append(std::move(entry));
    }
    listing.currentPath = directory;
    listing.parentPath = _parentPath(directory);
    return listing;
}

QString RemoteDesktopFileSystemHelper::resolveReadableFile(const QString &path) const
{
    const QString file = normalizeFilePath(path);
    _assertWithinAllowedRoots(file);
    const QString real = realPath(file);
    // False for a folder as well as for a missing file or a dangling link, so all of these are
    // reported as not found.
    if (!QFileInfo(real).isFile()) {
        throw StateError(QStringLiteral("File not found: ") + file);
    }
    // The resolved path is returned, so the caller opens the file that was checked instead of
    // following the links again.
    return real;
}

QString RemoteDesktopFileSystemHelper::requireDirectoryInRoots(const QString &directory) const
{
    // Does not ask whether the folder exists: allocateTargetFile makes it when missing, while
    // listDirectory checks for itself.
    const QString folder = normalizeDirectoryPath(directory);
    _assertWithinAllowedRoots(folder);
    return folder;
}

QString RemoteDesktopFileSystemHelper::allocateTargetFile(const QString &directory, const QString &name,
                                                          bool overwrite) const
{
    const QString folder = requireDirectoryInRoots(directory);
    // Made only after the check above, so a refused folder is never created. The real path is used
    // so that a folder named by a dangling link is made at the link's target.
    makeDirectory(realPath(folder));
    const QString safeName = StoragePaths::safePlatformFileName(name, fallbackFileName);
    const QDir dir(folder);
    QString candidate = dir.filePath(safeName);
    if (!overwrite) {
        const auto [base, extension] = splitExtension(safeName);
        // Each try starts from the original base: when "a.txt" and "a (1).txt" are taken, the
        // result is "a (2).txt". With overwrite set the first name stands even when taken. The
        // name is only chosen here; no file is created.
        for (int n = 1; isTaken(candidate); ++n) {
            candidate = dir.filePath(base + QStringLiteral(" (") + QString::number(n) + u')' + extension);
        }
    }
    // The name may be a link: what it leads to must be inside too.
    _assertWithinAllowedRoots(candidate);
    return candidate;
}

QString RemoteDesktopFileSystemHelper::clipboardBatchPath(const QString &directory, const QString &label,
                                                          qint64 nowMs)
{
    // Follows the style of the given path: a backslash only when the path has backslashes and no
    // slash, so a mixed path gets slashes.
    const QChar separator = directory.contains(u'\\') && !directory.contains(u'/') ? u'\\' : u'/';
    QString base = directory;
    // Drops trailing separators of either kind but leaves at least one character, so "/" survives
    // and gets no second slash below.
    while (base.size() > 1 && (base.endsWith(u'/') || base.endsWith(u'\\'))) {
        base.chop(1);
    }
    if (!base.endsWith(separator)) {
        base += separator;
    }
    return base + clipboardFolderName + separator + StoragePaths::safePlatformFileName(label, QStringLiteral("clipboard"))
        + u'-' + QString::number(nowMs);
}

QString RemoteDesktopFileSystemHelper::createClipboardBatchDirectory(const QString &directory,
                                                                     const QString &label) const
{
    const QString folder = requireDirectoryInRoots(directory);
    const QString batch = clipboardBatchPath(folder, label, _clock.nowMs());
    // Checked again although the parent folder passed, because the clipboard folder inside it may
    // be a link leading elsewhere; this must come before anything is made.
    _assertWithinAllowedRoots(batch);
    makeDirectory(realPath(batch));
    return batch;
}

QString RemoteDesktopFileSystemHelper::displayNameForPath(const QString &path)
{
    // Splits at both separators and skips empty parts, so "/home/u/docs/" gives "docs". A path of
    // separators alone, such as "/", has no parts and is returned as it is.
    const QStringList segments = path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    return segments.isEmpty() ? path : segments.last();
}
