/*
 * Checks that writing a file replaces its whole content, and that a write stopped just before its
 * commit leaves the old content in place.
 */
#include "platform/AtomicFile.h"
#include "platform/FileSystemException.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAtomicFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesAndReplacesWholeFile()
    {
        QTemporaryDir dir;
        // The directory "nested" does not exist yet, so the first write has to make it. The second
        // text is shorter, 2 bytes after 7, so bytes left over from the first would show.
        const QString path = dir.filePath(QStringLiteral("nested/settings.json"));
        AtomicFile::write(path, "{\"a\":1}");
        AtomicFile::write(path, "{}");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{}"));
    }

    void aWriteKilledBeforeCommitLeavesThePreviousFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        AtomicFile::write(path, "old");
        AtomicFile::setBeforeCommitHookForTesting([](const QString &) { return false; });
        QVERIFY_THROWS_EXCEPTION(FileSystemException, AtomicFile::write(path, "new and longer"));
        // The hook stays installed until it is replaced.
        AtomicFile::setBeforeCommitHookForTesting({});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
        // A temporary file left by the failed write would show up as a second entry.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
    }
};

TALVO_TEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
