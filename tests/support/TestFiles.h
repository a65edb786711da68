#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests that set up or inspect files on disk.
namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray read(const QString &path);

// Replaces the file's bytes, making its folder when missing; a failure fails the running test.
void write(const QString &path, const QByteArray &bytes);

} // namespace TestFiles
