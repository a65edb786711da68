#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// The files of a drop from the desktop.
namespace RdDroppedFiles {

// A dropped file gives its path; a dropped folder every regular file in it and its subfolders at
// any depth (links to folders are not followed, so a loop ends); each file once, blanks left out.
QStringList collect(const QList<QUrl> &urls);

} // namespace RdDroppedFiles
