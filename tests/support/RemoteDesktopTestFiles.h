#pragma once

#include "remote/RemoteDesktopFileSystemHelper.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Folders and files of remote desktop file tests.
namespace RemoteDesktopTestFiles {

// File roots in a profile folder of the test's own (Desktop, Documents and Downloads made), with
// its ".talvo" folder as the program's; `onRead`, when set, runs (once) as they are next read.
RdFileRootsSource rootsIn(const QString &profile, std::shared_ptr<std::function<void()>> onRead = {});
// Writes the file, making its folder; fails the running test when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);
// The same bytes for the same size and seed.
QByteArray randomBytes(qsizetype size, quint32 seed = 0);
// The file's bytes; empty when it cannot be read.
QByteArray contentOf(const QString &path);

} // namespace RemoteDesktopTestFiles
