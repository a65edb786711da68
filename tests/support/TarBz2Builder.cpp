#include "support/TarBz2Builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

TarBz2Builder &TarBz2Builder::file(const QString &name, const QByteArray &content)
{
    _entries.append({Kind::file, name, content, {}});
    return *this;
}

TarBz2Builder &TarBz2Builder::folder(const QString &name)
{
    _entries.append({Kind::folder, name, {}, {}});
    return *this;
}

TarBz2Builder &TarBz2Builder::entry(Kind kind, const QString &name, const QString &target)
{
    _entries.append({kind, name, {}, target});
    return *this;
}

bool TarBz2Builder::writeTo(const QString &path) const
{
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    archive_write_add_filter_bzip2(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        return false;
    }
    for (const Entry &e : _entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        const QByteArray name = e.name.toUtf8();
        const QByteArray target = e.target.toUtf8();
        archive_entry_set_pathname(entry.get(), name.constData());
        archive_entry_set_perm(entry.get(), 0644);
        switch (e.kind) {
        case Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), e.content.size());
            break;
        case Kind::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), target.constData());
            break;
        case Kind::hardlink:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), target.constData());
            break;
        case Kind::characterDevice:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            archive_entry_set_rdev(entry.get(), 0x0103); // /dev/null
            break;
        case Kind::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        }
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
            return false;
        }
        if (e.kind == Kind::file && !e.content.isEmpty()
            && archive_write_data(writer.get(), e.content.constData(), size_t(e.content.size())) != e.content.size()) {
            return false;
        }
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

QByteArray TarBz2Builder::bytes() const
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.tar.bz2"));
    if (!writeTo(path)) {
        qFatal("could not build the test archive");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("could not read the test archive");
    }
    return file.readAll();
}
