#pragma once

#include <QString>

#include <QCoroTask>

// The private copies a video preview plays from: one folder per attachment under the profile's
// own temporary directory (never the shared system one), one file per prepared player.
namespace VideoPlaybackCopies {

// Copies `sourceFile` for playback; the copy keeps only the source's extension. Throws
// FileSystemException when the copy cannot be made.
QCoro::Task<QString> make(QString attachmentRef, QString sourceFile);

// Deletes the copy, then its folder when that is empty; errors are ignored.
void remove(const QString &copy);

// Deletes what an earlier run left behind; called once at start-up.
QCoro::Task<> removeLeftovers();

} // namespace VideoPlaybackCopies
