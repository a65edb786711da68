#pragma once

#include "settings/ProfileRoots.h"

#include <QCoroTask>
#include <QString>

class RemoteDesktopFileSystemHelper;

// The files that receive a transfer's bytes until it ends: "rd-file-partials/<resume id>.part"
// under the profile's temporary root. A resume id is used only as the safe file name rule makes
// it, so that a peer's id never leads out of that folder. Event loop thread only.
class RdPartialFiles
{
public:
    static inline const QString folderName = QStringLiteral("rd-file-partials");

    RdPartialFiles(ProfileRoots roots, const RemoteDesktopFileSystemHelper &files);

    // The partial file's path; nothing is created.
    QCoro::Task<QString> pathFor(QString resumeId) const;
    // The partial file, created empty (with its folder) when missing.
    QCoro::Task<QString> prepare(QString resumeId) const;
    // Cuts the file to its first `length` bytes.
    static void truncate(const QString &path, qint64 length);
    // Moves the partial file to the target allocated in the folder under the name; the target is
    // replaced in one step when overwriting, never deleted first. The final path.
    QCoro::Task<QString> finalize(QString targetDirectory, QString name, bool overwrite, QString resumeId) const;
    // Deletes the partial file, ignoring failures.
    QCoro::Task<> remove(QString resumeId) const;

private:
    ProfileRoots _roots;
    const RemoteDesktopFileSystemHelper &_files;
};
