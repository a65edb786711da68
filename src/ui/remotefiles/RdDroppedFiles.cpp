/*
 * Flattens dropped addresses into a list of paths in the order they are found, with a set beside
 * it to drop repeats.
 */
#include "ui/remotefiles/RdDroppedFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace RdDroppedFiles {

QStringList collect(const QList<QUrl> &urls)
{
    QStringList files;
    QSet<QString> seen;
    const auto add = [&](const QString &path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            files.append(path);
        }
    };
    for (const QUrl &url : urls) {
        const QString path = (url.isLocalFile() ? url.toLocalFile() : url.toString()).trimmed();
        if (path.isEmpty()) {
            continue;
        }
        const QFileInfo info(path);
        // isDir() follows links, so a dropped link to a folder needs the second test to be listed
        // as itself. Paths that do not exist also land here.
        if (!info.isDir() || info.isSymLink()) {
            add(path);
            continue;
        }
        QDirIterator walk(path, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo found(walk.next());
            // Inside a folder, links to files are left out.
            if (found.isFile() && !found.isSymLink()) {
                add(found.absoluteFilePath());
            }
        }
    }
    return files;
}

} // namespace RdDroppedFiles
