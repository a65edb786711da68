/*
 * Checks how the text given to a new window becomes either the main window or a remote desktop
 * viewer. Decoding with fromEncoded() is strict and throws FormatException, while
 * startWindowArguments() awaits the text from a callback and turns a failure into the main window.
 * For a viewer that names a profile it also redirects the storage paths, and the crash reports
 * follow them. That redirection holds for the whole process, so it is cleared after each test.
 */
#include "media/MediaService.h"
#include "platform/FormatException.h"
#include "settings/StoragePaths.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/crash/CrashReportingService.h"
#include "ui/shell/AppWindowArguments.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Wraps a fixed text as the asynchronous source that start-up awaits. The captured text lives in
// the lambda and not in the coroutine's frame, so the function object has to exist until the
// coroutine is done.
WindowArgumentText textOf(const QString &text)
{
    return [text]() -> QCoro::Task<QString> { co_return text; };
}

} // namespace

class TestWindowArguments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Decoding a viewer through start-up can leave a profile override behind; without this, later
    // tests would work in that profile.
    void cleanup() { StoragePaths::setRuntimeDesktopProfileOverrides(std::nullopt, std::nullopt); }

    void decodesTheArgumentText_data()
    {
        QTest::addColumn<QString>("text");
        // "main", "viewer", or the start of the expected error.
        QTest::addColumn<QString>("outcome");
        // This column and the next are read for viewer rows only; elsewhere they are fillers.
        QTest::addColumn<qint64>("conversationId");
        QTest::addColumn<QString>("peerName");

        // Empty or blank text counts as no arguments at all and not as broken JSON.
        QTest::newRow("empty") << "" << "main" << qint64(0) << "";
        QTest::newRow("blanks") << "  \n\t " << "main" << qint64(0) << "";
        // Valid JSON isn't enough: an array, a number and a string are refused with the same
        // message.
        QTest::newRow("array") << "[1,2]" << "Window arguments must be a JSON object." << qint64(0) << "";
        QTest::newRow("number") << "42" << "Window arguments must be a JSON object." << qint64(0) << "";
        QTest::newRow("string") << "\"x\"" << "Window arguments must be a JSON object." << qint64(0) << "";
        QTest::newRow("not json") << "{type" << "Window arguments are not JSON" << qint64(0) << "";
        QTest::newRow("no type") << "{\"peerName\":\"Ann\"}" << "main" << qint64(0) << "";
        QTest::newRow("null type") << "{\"type\":null}" << "main" << qint64(0) << "";
        QTest::newRow("main type") << "{\"type\":\"main\"}" << "main" << qint64(0) << "";
        // The type is compared with its case, so this spelling is just an unknown type, and an
        // unknown type means the main window.
        QTest::newRow("other case") << "{\"type\":\"Remote_Desktop_Viewer\"}" << "main" << qint64(0) << "";
        // A type that is present but isn't a string is an error, unlike a missing or null one.
        QTest::newRow("numeric type") << "{\"type\":3}" << "Window argument type must be a string" << qint64(0) << "";
        QTest::newRow("bare viewer") << "{\"type\":\"remote_desktop_viewer\"}" << "viewer" << qint64(0) << "";
        // A fraction is cut toward zero: 12.9 gives 12, and -3.7 in the next row gives -3, where
        // rounding down would give -4.
        QTest::newRow("fraction") << "{\"type\":\"remote_desktop_viewer\",\"conversationId\":12.9,\"peerName\":\"Ann\"}"
                                  << "viewer" << qint64(12) << "Ann";
        QTest::newRow("negative fraction") << "{\"type\":\"remote_desktop_viewer\",\"conversationId\":-3.7}"
                                           << "viewer" << qint64(-3) << "";
        QTest::newRow("id as text") << "{\"type\":\"remote_desktop_viewer\",\"conversationId\":\"7\"}"
                                    << "Window argument conversationId must be a number" << qint64(0) << "";
        QTest::newRow("name as number") << "{\"type\":\"remote_desktop_viewer\",\"peerName\":5}"
                                        << "Window argument peerName must be a string" << qint64(0) << "";
    }
    void decodesTheArgumentText()
    {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        try {
            const AppWindowArguments arguments = AppWindowArguments::fromEncoded(text);
            // A row that should fail but decodes is caught here, because its outcome is an error
            // text and matches neither word. In the same way an unexpected error in a "main" row
            // fails the check in the catch block.
            QCOMPARE(arguments.viewer() ? QStringLiteral("viewer") : QStringLiteral("main"), outcome);
            if (const auto *viewer = arguments.viewer()) {
                QTEST(viewer->conversationId, "conversationId");
                QTEST(viewer->peerName, "peerName");
                // No row names a profile, so both must stay unset and not become empty strings.
                QVERIFY(!viewer->profileName && !viewer->profileRoot);
            }
        } catch (const FormatException &error) {
            QVERIFY2(error.message().startsWith(outcome), qPrintable(error.message()));
        }
        // Whatever the text, start-up goes on with some window.
        const AppWindowArguments started = TestAsync::run(startWindowArguments(textOf(text)));
        // Rows with an error expect the main window here, from the same text that made
        // fromEncoded() throw.
        QCOMPARE(started.viewer() != nullptr, outcome == u"viewer");
    }

    void viewerArgumentsRoundTripWithoutTheirType()
    {
        // The last field is the profile name, left unset to see how a missing value is written.
        const RemoteDesktopViewerWindowArguments viewer{5, QStringLiteral("Ann"), QStringLiteral("/p"), std::nullopt};
        const QJsonObject json = viewer.toJson();
        // QJsonObject sorts its keys, hence the alphabetical list. The unset name keeps its key
        // and has null as its value.
        QCOMPARE(json.keys(), (QStringList{"conversationId", "peerName", "profileName", "profileRoot"}));
        QVERIFY(json.value(QStringLiteral("profileName")).isNull());
        QCOMPARE(RemoteDesktopViewerWindowArguments::fromJson(json), viewer);
        const QString encoded = QString::fromUtf8(QJsonDocument(json).toJson());
        // The object carries no type, so by itself it decodes to the main window; a sender has to
        // add the type to get a viewer.
        QVERIFY(!AppWindowArguments::fromEncoded(encoded).viewer());
    }

    void aFailingFacilityMeansTheMainWindow()
    {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
        // exception is kept in the task and comes out when the task is awaited, not at the call.
        const WindowArgumentText failing = []() -> QCoro::Task<QString> {
            throw FormatException(QStringLiteral("no window"));
            co_return QString();
        };
        QVERIFY(!TestAsync::run(startWindowArguments(failing)).viewer());
        // An empty function, with no source to ask, also means the main window.
        QVERIFY(!TestAsync::run(startWindowArguments({})).viewer());
    }

    void aViewerWindowsCrashReportsGoToItsOwnProfile()
    {
        // The profile in use before the viewer's takes over; the last check looks here for reports
        // that went astray.
        TemporaryProfile configured;
        QTemporaryDir viewerRoot;
        const QString text = QStringLiteral("{\"type\":\"remote_desktop_viewer\",\"profileRoot\":\"%1\","
                                            "\"profileName\":\"  viewer-7  \"}")
                                 .arg(viewerRoot.path());
        // Has to run before the crash service starts, since the service's folder follows the
        // profile that is active by then.
        const AppWindowArguments arguments = TestAsync::run(startWindowArguments(textOf(text)));
        QVERIFY(arguments.viewer());
        // The blanks around the name in the JSON are trimmed away.
        QCOMPARE(StoragePaths::activeProfileName(), QStringLiteral("viewer-7"));

        CrashReportingService crashes(std::make_shared<MediaService>());
        TestAsync::run(crashes.initialize());
        QVERIFY(crashes.folder());
        QVERIFY2(crashes.folder()->startsWith(viewerRoot.path()), qPrintable(*crashes.folder()));
        QVERIFY(QDir(*crashes.folder()).exists());
        QVERIFY(!QDir(configured.root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).contains(QStringLiteral("crash_reports")));
    }
};

TALVO_TEST_GUILESS_MAIN(TestWindowArguments)
#include "tst_windowarguments.moc"
