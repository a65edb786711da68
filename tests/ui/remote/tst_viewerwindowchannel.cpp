#include "support/TestRegistry.h"
#include "ui/remote/ViewerWindowChannel.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The viewer window's argument text crosses into its process through the environment, once.
class TestViewerWindowChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theTextIsTakenOnceAndNotInherited()
    {
        const RemoteDesktopViewerWindowArguments viewer{42, QStringLiteral("Anna"), QStringLiteral("/tmp/viewer-root"),
                                                         std::nullopt};
        const QProcessEnvironment environment = ViewerWindowChannel::environmentFor(viewer, QProcessEnvironment());
        const QString text = environment.value(QString::fromLatin1(ViewerWindowChannel::variable));
        qputenv(ViewerWindowChannel::variable, text.toUtf8());

        QCOMPARE(ViewerWindowChannel::takeArgumentText(), text);
        QVERIFY(!qEnvironmentVariableIsSet(ViewerWindowChannel::variable));
        QVERIFY(!QProcessEnvironment::systemEnvironment().contains(QString::fromLatin1(ViewerWindowChannel::variable)));
        // Later calls give the same text, even when something sets the variable again.
        qputenv(ViewerWindowChannel::variable, "{}");
        QCOMPARE(ViewerWindowChannel::takeArgumentText(), text);
        qunsetenv(ViewerWindowChannel::variable);

        const AppWindowArguments decoded = AppWindowArguments::fromEncoded(text);
        QVERIFY(decoded.viewer());
        QCOMPARE(*decoded.viewer(), viewer);
    }

    // The window's process gets the text and keeps this process's user folders, where the profile's
    // data protection key lives.
    void openStartsTheProgramWithTheTextAndTheSameUserFolders()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("window"));
        const QString seen = program + QStringLiteral(".seen");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n%s' \"$TALVO_WINDOW_ARGUMENTS\" \"$XDG_CONFIG_HOME\" > \"$0.part\" && mv \"$0.part\" \"$0.seen\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        const QString config = folder.filePath(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        const RemoteDesktopViewerWindowArguments viewer{7, QStringLiteral("Boris"), QStringLiteral("/tmp/profile root"),
                                                         QStringLiteral("work")};

        const bool started = ViewerWindowChannel::open(viewer, program);
        if (configBefore.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", configBefore);
        }
        QVERIFY(started);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(seen), 30000);
        QFile answer(seen);
        QVERIFY(answer.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(answer.readAll()).split(u'\n');
        QCOMPARE(lines.size(), 2);
        const AppWindowArguments decoded = AppWindowArguments::fromEncoded(lines.at(0));
        QVERIFY(decoded.viewer());
        QCOMPARE(*decoded.viewer(), viewer);
        QCOMPARE(lines.at(1), config);
    }

    void openReportsAProgramThatCannotStart()
    {
        const RemoteDesktopViewerWindowArguments viewer{7, QStringLiteral("Boris"), std::nullopt, std::nullopt};
        QVERIFY(!ViewerWindowChannel::open(viewer, QStringLiteral("/nonexistent/talvo")));
    }
};

TALVO_TEST_GUILESS_MAIN(TestViewerWindowChannel)

#include "tst_viewerwindowchannel.moc"
