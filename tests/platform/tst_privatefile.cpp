/*
 * Checks that files and directories meant for their owner alone get such permission bits, that
 * content is replaced whole or not at all, and that failures arrive as FileSystemException. Tests
 * of the modes first open up the umask or the permissions, so that a tight result must come from
 * the code under test and not from the environment. Directory listings include hidden entries, to
 * catch temporary files whose names begin with a dot.
 */
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "support/FileModes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, so a comparison proves something only when the
// expected content is not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPrivateFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeIsOwnerOnlyAndReplacesWhole()
    {
        // With a umask of 0 nothing is masked off: a file created with the common mode 0666 would
        // keep it, so 0600 shows that the mode was asked for.
        ScopedUmask open(0);
        QTemporaryDir dir;
        const QString path = dir.filePath("nested/kit.json");
        PrivateFile::write(path, "first, longer content");
        QCOMPARE(fileMode(path), mode_t(0600));

        // An existing file that others could read is replaced by a private one, not rewritten in place.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        PrivateFile::write(path, "second");
        QCOMPARE(readFile(path), QByteArray("second"));
        QCOMPARE(fileMode(path), mode_t(0600));
        QCOMPARE(QDir(dir.filePath("nested")).entryList(QDir::Files | QDir::Hidden), QStringList{"kit.json"});
    }

    void createNewNeverReplaces()
    {
        ScopedUmask open(0);
        QTemporaryDir dir;
        const QString path = dir.filePath("key");
        QVERIFY(PrivateFile::createNew(path, "one"));
        // A file already there is reported by false, not by an exception, and its content stays
        // "one".
        QVERIFY(!PrivateFile::createNew(path, "two"));
        QCOMPARE(readFile(path), QByteArray("one"));
        QCOMPARE(fileMode(path), mode_t(0600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"key"});
    }

    void ensureDirectoryMakesAPrivateDirectory()
    {
        ScopedUmask open(0);
        QTemporaryDir dir;
        const QString path = dir.filePath("a/b");
        PrivateFile::ensureDirectory(path);
        // The first call has to make both levels, "a" and "b"; the second finds them there and
        // must accept that without an error.
        PrivateFile::ensureDirectory(path);
        QCOMPARE(fileMode(path), mode_t(0700));
        PrivateFile::write(dir.filePath("file"), "x");
        // A plain file standing where the directory should be is an error; it is not replaced.
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::ensureDirectory(dir.filePath("file")));
    }

    void ensureDirectoryTightensAnOpenDirectory()
    {
        // No umask is set here, since the directory gets its open mode 0755 explicitly below.
        QTemporaryDir dir;
        const QString path = dir.filePath("open");
        QVERIFY(QDir().mkdir(path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        PrivateFile::ensureDirectory(path);
        QCOMPARE(fileMode(path), mode_t(0700));
    }

    void restrictToOwnerTakesAwayWhatOthersMayDo_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // The bits for group and others are cleared and the owner's are kept: 0644 becomes 0600
        // and 0755 becomes 0700. The owner gains nothing, so 0400 stays 0400 and is not widened to
        // 0600.
        QTest::newRow("readable file") << false << 0644 << 0600;
        QTest::newRow("writable by all") << false << 0666 << 0600;
        QTest::newRow("read-only private file") << false << 0400 << 0400;
        QTest::newRow("open directory") << true << 0755 << 0700;
        QTest::newRow("private directory") << true << 0700 << 0700;
    }

    void restrictToOwnerTakesAwayWhatOthersMayDo()
    {
        QFETCH(bool, directory);
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("entry");
        if (directory) {
            QVERIFY(QDir().mkdir(path));
        } else {
            PrivateFile::write(path, "x");
        }
        // PrivateFile::write has already made the file private, so the starting mode has to be set
        // afterwards. Unlike the mode given at creation, the one given to chmod is not cut down by
        // the umask.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
        PrivateFile::restrictToOwner(path);
        QCOMPARE(fileMode(path), mode_t(after));
        // Nothing there is nothing to do.
        PrivateFile::restrictToOwner(dir.filePath("missing"));
    }

    void aWriteKilledBeforeCommitLeavesThePreviousFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        PrivateFile::write(path, "old");
        // Returning false stops the write at the last point before the new content would take the
        // place of the old.
        PrivateFile::setBeforeCommitHookForTesting([](const QString &) { return false; });
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::write(path, "new and longer"));
        // Left in place, the hook would also stop the writes of the next test, which begins with
        // one that must succeed.
        PrivateFile::setBeforeCommitHookForTesting({});
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
    }

    void aPlaceThatCannotHoldTheFileFails()
    {
        QTemporaryDir dir;
        PrivateFile::write(dir.filePath("plain"), "x");
        // "plain" is a file, so nothing can be put beneath it. Both calls must throw; for
        // createNew, false is the answer for a file already there, not for a failure like this.
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::write(dir.filePath("plain/f"), "x"));
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::createNew(dir.filePath("plain/f"), "x"));
        QDir().mkdir(dir.filePath("taken"));
        // A directory cannot be replaced by a file, and the failed attempt must leave it standing.
        QVERIFY_THROWS_EXCEPTION(FileSystemException, PrivateFile::write(dir.filePath("taken"), "x"));
        QVERIFY(QFileInfo(dir.filePath("taken")).isDir());
    }
};

TALVO_TEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
