#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds tar archives compressed with bzip2 for tests, including entries that no honest model
// archive holds: links, device files, names that climb out or are absolute.
class TarBz2Builder
{
public:
    enum class Kind { file, folder, symlink, hardlink, characterDevice, fifo };

    TarBz2Builder &file(const QString &name, const QByteArray &content);
    TarBz2Builder &folder(const QString &name);
    // For links, target is what the link points to (a path, or another entry's name).
    TarBz2Builder &entry(Kind kind, const QString &name, const QString &target = {});

    // Writes the archive to a file; returns false when libarchive refuses.
    bool writeTo(const QString &path) const;
    QByteArray bytes() const;

private:
    struct Entry
    {
        Kind kind;
        QString name;
        QByteArray content;
        QString target;
    };
    QList<Entry> _entries;
};
