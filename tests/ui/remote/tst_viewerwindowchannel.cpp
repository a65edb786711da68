/*
 * Follows a viewer window's arguments from one process to the next: environmentFor puts their
 * encoded text in a variable, takeArgumentText reads and removes it, and fromEncoded rebuilds the
 * arguments. The test plays both processes by copying the variable into its own environment. The
 * first text taken is kept for the rest of the process, so another test here could not take a
 * different one.
 */
#include "support/TestRegistry.h"
#include "ui/remote/ViewerWindowChannel.h"

#include <QProcess>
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
        // This is the environment a child process would inherit by default.
        QVERIFY(!QProcessEnvironment::systemEnvironment().contains(QString::fromLatin1(ViewerWindowChannel::variable)));
        // Later calls give the same text, even when something sets the variable again.
        qputenv(ViewerWindowChannel::variable, "{}");
        QCOMPARE(ViewerWindowChannel::takeArgumentText(), text);
        qunsetenv(ViewerWindowChannel::variable);

        const AppWindowArguments decoded = AppWindowArguments::fromEncoded(text);
        QVERIFY(decoded.viewer());
        QCOMPARE(*decoded.viewer(), viewer);
    }
};

TALVO_TEST_GUILESS_MAIN(TestViewerWindowChannel)

#include "tst_viewerwindowchannel.moc"
