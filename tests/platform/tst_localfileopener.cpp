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
    QTemporaryDir _dir;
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

    void cleanupTestCase() { LocalFileOpener::setLauncherForTesting(nullptr); }

    void opensOrRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("openable");
        QTest::newRow("document") << "report 2024.pdf" << QByteArray("%PDF-1.4\n") << true;
        QTest::newRow("picture") << "photo.JPG" << QByteArray("\xff\xd8\xff\xe0") << true;
        QTest::newRow("unknown data") << "blob.bin" << QByteArray(16, '\x01') << true;
        for (const char *runnable : {"setup.exe", "run.BAT", "go.cmd", "link.lnk", "tool.ps1", "app.desktop",
                                     "install.sh", "script.vbs", "page.hta", "setup.exe. ", "setup.msi", "a.js"}) {
            QTest::newRow(runnable) << runnable << QByteArray("data") << false;
        }
        QTest::newRow("script without extension") << "notes" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
        QTest::newRow("program without extension") << "viewer" << QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0') << false;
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
};

TALVO_TEST_GUILESS_MAIN(TestLocalFileOpener)
#include "tst_localfileopener.moc"
