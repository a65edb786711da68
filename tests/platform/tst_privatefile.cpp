#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An open umask would make ordinary files world-readable; private files must not depend on it.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : _previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(_previous); }

private:
    mode_t _previous;
};

} // namespace

class TestPrivateFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeIsOwnerOnlyAndReplacesWhole()
    {
        ScopedUmask open(0);
        QTemporaryDir dir;
        const QString path = dir.filePath("nested/kit.json");
        PrivateFile::write(path, "first, longer content");
        QCOMPARE(modeOf(path), mode_t(0600));

        // An existing file that others could read is replaced by a private one, not rewritten in place.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        PrivateFile::write(path, "second");
        QCOMPARE(readFile(path), QByteArray("second"));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(QDir(dir.filePath("nested")).entryList(QDir::Files | QDir::Hidden), QStringList{"kit.json"});
    }

    void createNewNeverReplaces()
    {
        ScopedUmask open(0);
        QTemporaryDir dir;
        const QString path = dir.filePath("key");
        QVERIFY(PrivateFile::createNew(path, "one"));
        QVERIFY(!PrivateFile::createNew(path, "two"));
        QCOMPARE(readFile(path), QByteArray("one"));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"key"});
    }

    void ensureDirectoryMakesAPrivateDirectory()
    {
        ScopedUmask open(0);
        QTemporaryDir dir;
        const QString path = dir.filePath("a/b");
        PrivateFile::ensureDirectory(path);
        PrivateFile::ensureDirectory(path);
        QCOMPARE(modeOf(path), mode_t(0700));
        PrivateFile::write(dir.filePath("file"), "x");
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::ensureDirectory(dir.filePath("file")));
    }

    void aPlaceThatCannotHoldTheFileFails()
    {
        QTemporaryDir dir;
        PrivateFile::write(dir.filePath("plain"), "x");
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::write(dir.filePath("plain/f"), "x"));
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::createNew(dir.filePath("plain/f"), "x"));
        QDir().mkdir(dir.filePath("taken"));
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::write(dir.filePath("taken"), "x"));
        QVERIFY(QFileInfo(dir.filePath("taken")).isDir());
    }
};

TALVO_TEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
