/*
 * Checks which local files are opened, which are refused, and how a failed launch reaches the
 * caller. Two points are exchangeable: the launcher, replaced here by a function that records the
 * command and starts nothing, and the system's opener, replaced by a small shell script. Rows give
 * a name and the file's first bytes, and expect either one launch or a FileSystemException without
 * any. QTest calls init before each test and each data row, which puts the recording launcher back
 * after the script test has removed it.
 */
#include "platform/FileSystemException.h"
#include "platform/LocalFileOpener.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLocalFileOpener : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests and rows of the class, so files written by earlier rows are still
    // there.
    QTemporaryDir _dir;
    // One entry per launch: the program, then its arguments. The check therefore drops the first
    // element before comparing with the path.
    QList<QStringList> _launched;
    bool _launchWorks = true;

private Q_SLOTS:
    void init()
    {
        _launched.clear();
        _launchWorks = true;
        LocalFileOpener::setLauncherForTesting([this](const QString &program, const QStringList &arguments) {
            _launched.append(QStringList{program} + arguments);
            return _launchWorks;
        });
    }

    // The recording launcher refers to this object, so it is removed before the object goes.
    void cleanupTestCase() { LocalFileOpener::setLauncherForTesting(nullptr); }

    void opensOrRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("openable");
        QTest::newRow("document") << "report 2024.pdf" << QByteArray("%PDF-1.4\n") << true;
        QTest::newRow("picture") << "photo.JPG" << QByteArray("\xff\xd8\xff\xe0") << true;
        // Windows drops trailing dots and blanks from a name, so this one is expected to open as a
        // jpg would, and "setup.exe. " below to be refused as an exe.
        QTest::newRow("trailing dot and blank") << "photo.jpg. " << QByteArray("\xff\xd8\xff\xe0") << true;
        for (const char *opened : {"notes.txt", "letter.docx", "sheet.xlsx", "slides.pptx", "old.doc", "table.ods",
                                   "data.csv", "readme.md", "scan.tiff", "shot.webp", "shot.HEIC", "song.mp3",
                                   "voice.opus", "clip.mp4", "film.mkv", "bundle.zip", "backup.tar.gz", "pack.7z"}) {
            // Plain words under names such as scan.tiff or clip.mp4 still open: the content need
            // not match the extension, as long as it does not look like a program.
            QTest::newRow(opened) << opened << QByteArray("plain words") << true;
        }
        // Everything not known to be a document or medium, whatever the shell would do with it.
        for (const char *refused : {"setup.exe", "run.BAT", "go.cmd", "link.lnk", "tool.ps1", "app.desktop",
                                    "install.sh", "script.vbs", "page.hta", "setup.exe. ", "setup.msi", "a.js",
                                    "help.chm", "old.hlp", "app.msix", "app.appx", "get.appinstaller", "addin.xll",
                                    "disk.iso", "disk.img", "disk.vhd", "disk.vhdx", "lib.library-ms",
                                    "search.searchconnector-ms", "start.jnlp", "db.ade", "db.adp", "db.mde",
                                    "deploy.application", "widget.gadget", "panel.settingcontent-ms", "page.html",
                                    "image.svg", "macros.docm", "macros.xlsm", "macros.pptm", "template.dotm",
                                    "report.pdf.exe", "blob.bin", "noextension", "trailing."}) {
            // The last extension decides, so report.pdf.exe is refused while backup.tar.gz above
            // opens. A name without an extension, or with nothing after its dot, is refused as
            // well.
            QTest::newRow(refused) << refused << QByteArray("data") << false;
        }
        // The content is looked at too: a program stays one under any name.
        QTest::newRow("script named as text") << "notes.txt" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
        // The literal is split after \x7f because a hex escape takes in every hex digit that
        // follows, and the E of ELF is one. The length 7 covers the bytes written out.
        QTest::newRow("program named as picture")
            << "viewer.png" << QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0') << false;
        // The length has to be given because the literal holds zero bytes; without it QByteArray
        // would stop at the first one and keep 3 bytes instead of 8.
        QTest::newRow("windows program named as document") << "invoice.pdf" << QByteArray("MZ\x90\0\x03\0\0\0", 8) + QByteArray(120, '\0') << false;
    }

    void opensOrRefuses()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, openable);
        const QString path = _dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the content to disk before the opener looks at it.
        file.close();

        if (openable) {
            TestAsync::run(LocalFileOpener::openLocalFile(path));
            QCOMPARE(_launched.size(), 1);
            QCOMPARE(_launched.first().mid(1), QStringList{path}); // one argument, blanks and all
        } else {
            QVERIFY_THROWS_EXCEPTION(FileSystemException, TestAsync::run(LocalFileOpener::openLocalFile(path)));
            QVERIFY(_launched.isEmpty());
        }
    }

    void aLaunchFailureReachesTheCaller()
    {
        _launchWorks = false;
        QVERIFY_THROWS_EXCEPTION(FileSystemException,
                                 TestAsync::run(LocalFileOpener::openLocalFile(_dir.filePath("missing.txt"))));
    }

#ifndef Q_OS_WIN
    // The system's opener is watched: one that ends with a failure (no program set up for the
    // type) or that is not there at all leaves the file unopened; one that ends well, or keeps
    // running with the program it started, has opened it.
    void theSystemsOpenerIsWatchedForAFailure_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("opened");
        QTest::newRow("handed on") << "exit 0" << true;
        QTest::newRow("no program for the type") << "exit 3" << false;
        QTest::newRow("the program failed") << "exit 4" << false;
        // In a shell $$ is its own process id, so the script dies by a signal and has no ordinary
        // exit code to report.
        QTest::newRow("killed") << "kill -9 $$" << false;
        QTest::newRow("no opener") << "" << false;
    }
    void theSystemsOpenerIsWatchedForAFailure()
    {
        QFETCH(QString, script);
        QFETCH(bool, opened);
        // Without the recording launcher the call really starts a process, which is what this test
        // needs: the script's way of ending is the result.
        LocalFileOpener::setLauncherForTesting(nullptr);
        const QString opener = _dir.filePath(QStringLiteral("opener.sh"));
        // An earlier row may have left its script here, and the row with an empty script needs the
        // path to lead nowhere.
        QFile::remove(opener);
        if (!script.isEmpty()) {
            QFile file(opener);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            file.close();
            // The script is started directly, so it needs the owner's execute bit. It is closed
            // before that, as Linux refuses to run a file that is still open for writing.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        LocalFileOpener::setOpenerForTesting(opener);
        const QString document = _dir.filePath(QStringLiteral("notes.txt"));
        QFile text(document);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("plain words");
        text.close();
        bool failed = false;
        try {
            TestAsync::run(LocalFileOpener::openLocalFile(document));
        } catch (const FileSystemException &) {
            failed = true;
        }
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the script set for later tests.
        LocalFileOpener::setOpenerForTesting(QString());
        QCOMPARE(failed, !opened);
    }
#endif
};

TALVO_TEST_GUILESS_MAIN(TestLocalFileOpener)
#include "tst_localfileopener.moc"
