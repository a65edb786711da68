/*
 * Tests the About screen from the update check to the start of the installer, against a release
 * feed on the development server. Most tests publish a newer build, let AppUpdateStatusStore read
 * it, and drive an AboutViewModel through download and then later or install. The store and the
 * launcher are process-wide, so init and cleanup reset them around each test. A recording launcher
 * stands in for the real one, which lets tests check what would have been started. The last tests
 * cover the home and settings models, and the page itself with screenshots.
 */
#include "OnboardingWorld.h"
#include "db/LocalDatabase.h"
#include "PageWindow.h"
#include "ScreenshotRows.h"
#include "platform/InstallerLauncher.h"
#include "server/ReleaseFeed.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "ui/about/AboutViewModel.h"
#include "ui/home/HomeViewModel.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/onboarding/AccountViews.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/settings/SettingsViews.h"
#include "ui/theme/ThemeNotifier.h"
#include "update/AppUpdateStatusStore.h"

#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Lets the status be a column type in the status line's rows.
Q_DECLARE_METATYPE(AppUpdateStatus)

Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_AboutPlugin)

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using devserver::ReleaseFeed;

namespace {

// Records what it is asked to start and what the file held then.
class RecordingLauncher final : public InstallerLauncher
{
public:
    // Without this answer the download would be refused before the confirmation, as
    // theSystemLauncherRefusesHere shows with the default launcher.
    bool isSupported() const override { return true; }
    void launch(const QString &installer) override
    {
        QFile file(installer);
        launched.append(installer);
        // The file is read at launch, since the update files may be gone by the time a test looks.
        // An unreadable file adds an empty entry, so both lists stay the same length.
        contents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QStringList launched;
    QList<QByteArray> contents;
};

// With nullopt the status has no result at all, which means never checked; false gives a result
// that is not newer.
AppUpdateStatus statusWith(bool checking, bool error, std::optional<bool> newer)
{
    AppUpdateStatus status;
    status.isChecking = checking;
    status.hasError = error;
    if (newer) {
        status.result = AppUpdateCheckResult{.versionLabel = u"0.3.0+7"_s, .releaseChannel = u"beta"_s, .isNewer = *newer};
    }
    return status;
}

} // namespace

class TestAboutScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnboardingWorld> _world;
    std::shared_ptr<RecordingLauncher> _launcher;
    // 200 * 1024 makes 204800 equal bytes, which the tests compare with what the launcher found on
    // disk.
    const QByteArray _installer = QByteArray(200 * 1024, 'i');

    static AppUpdateStatusStore &_store() { return AppUpdateStatusStore::instance(); }

    // A newer build on the development server's feed, and the store checked against it.
    void _publishNewer(bool upperCaseDigest = false)
    {
        devserver::MediaEndpoint &media = _world->network().server().media();
        QJsonObject feed = ReleaseFeed::feed(u"0.3.0"_s, 7, u"talvo-0.3.0.exe"_s, _installer);
        if (upperCaseDigest) {
            const QString digest = feed[u"artifacts"_s][u"windows"_s][u"sha256"_s].toString();
            // The installer's bytes stay intact and only the letter case of the digest changes,
            // which is enough to make the download fail as a mismatch.
            feed = ReleaseFeed::withArtifactField(feed, u"sha256"_s, digest.toUpper());
        }
        const QString base = ReleaseFeed::publish(media, feed, u"talvo-0.3.0.exe"_s, _installer);
        // The service must be in place before the refresh, which then reads the feed just
        // published. The refresh is run to its end, so callers find the result in the store.
        _store().setService(std::make_shared<const AppUpdateService>(TestTls::clientConfiguration(), base));
        TestAsync::run(_store().refresh(true));
    }
    int _feedReads()
    {
        const auto &requests = _world->network().server().media().requests();
        // Counts only reads of the feed, so installer downloads do not disturb the number.
        return int(std::count_if(requests.begin(), requests.end(),
                                 [](const auto &r) { return r.path.endsWith(u"release.json"_s); }));
    }
    QStringList _updateFiles() const
    {
        QStringList files;
        // Hidden files and subdirectories are included so that a leftover download is found
        // wherever it lies under the data root.
        QDirIterator it(_world->dataRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(u"talvo_update"_s)) {
                files.append(path);
            }
        }
        return files;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before any Qt Quick Controls type is loaded, so it is set
        // once ahead of all tests.
        QQuickStyle::setStyle(u"Material"_s);
        registerAccountViews();
        registerSettingsViews();
    }
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<OnboardingWorld>();
        _store().resetForTesting();
        _launcher = std::make_shared<RecordingLauncher>();
        InstallerLauncher::setInstance(_launcher);
    }
    void cleanup()
    {
        InstallerLauncher::setInstance(nullptr);
        // The store lets go of its service while the server that service points to is still
        // running; the world goes after it.
        _store().resetForTesting();
        _world.reset();
        // The status line and screenshot tests change the language and theme for the whole
        // process, so both are put back here.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void theStatusLineFollowsTheStore_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<AppUpdateStatus>("status");
        QTest::addColumn<QString>("line");
        // This row also has an error and a newer result, so it proves that checking wins over
        // both. The next row shows that an error wins over a result.
        QTest::newRow("checking") << "en" << statusWith(true, true, true) << "Checking for updates...";
        QTest::newRow("failed") << "en" << statusWith(false, true, true) << "Update feed unavailable right now.";
        QTest::newRow("never checked") << "en" << statusWith(false, false, std::nullopt) << "Check whether a newer build is available for this device.";
        QTest::newRow("latest") << "en" << statusWith(false, false, false) << "You're on the latest version.";
        QTest::newRow("newer") << "en" << statusWith(false, false, true) << "Update available: 0.3.0+7";
        QTest::newRow("newer, ru") << "ru" << statusWith(false, false, true) << "Доступно обновление: 0.3.0+7";
        QTest::newRow("latest, ru") << "ru" << statusWith(false, false, false) << "У вас уже актуальная версия.";
    }
    void theStatusLineFollowsTheStore()
    {
        QFETCH(QString, language);
        QFETCH(AppUpdateStatus, status);
        QFETCH(QString, line);
        LocaleNotifier::instance().setValue(language);
        AboutViewModel about;
        // The status changes after the model is built, so the test covers the update reaching a
        // live model and not just its initial state.
        _store().notifier().setValue(status);
        QCOMPARE(about.statusText(), line);
        QCOMPARE(about.downloadOffered(), status.newerAvailable());
        QCOMPARE(about.versionText(), u"0.2.0+104"_s);
        // The result text is empty exactly when nothing was ever found, so it stays filled while
        // checking or after an error if a result is held.
        QCOMPARE(about.resultText().isEmpty(), !status.result);
    }

    void laterStartsNothingAndKeepsNothing()
    {
        _publishNewer();
        AboutViewModel about;
        QVERIFY(about.downloadOffered());
        TestAsync::run(about.downloadAsync());
        // A finished download only asks for confirmation; nothing is launched until installAsync
        // is called.
        QVERIFY(about.confirming());
        QCOMPARE(about.confirmText(), u"Version 0.3.0+7 is downloaded and verified. The app will close to install it."_s);
        // One file means the installer alone, with no partial copy beside it. After later() even
        // that one must be gone.
        QCOMPARE(_updateFiles().size(), 1);
        about.later();
        QVERIFY(!about.confirming());
        QVERIFY(_launcher->launched.isEmpty());
        QVERIFY(_updateFiles().isEmpty());
        QVERIFY(_world->exitCodes.isEmpty());
    }

    void installStartsTheVerifiedInstallerThenTheProgramEnds()
    {
        // Installing ends the program through the shell, so this test needs a signed-in one with
        // an open chat and database.
        AppShellViewModel &shell = _world->signedInShell();
        _publishNewer();
        AboutViewModel about;
        about.setShell(&shell);
        TestAsync::run(about.downloadAsync());
        QVERIFY(about.confirming());
        QVERIFY(_launcher->launched.isEmpty());
        TestAsync::run(about.installAsync());
        // Comparing the whole list proves both that there was a single launch and that the file
        // was complete at that moment.
        QCOMPARE(_launcher->contents, QList<QByteArray>{_installer});
        QVERIFY(_launcher->launched.first().endsWith(u"/talvo_update/talvo-0.3.0.exe"_s));
        QCOMPARE(_world->exitCodes, QList<int>{0});
        // The program would end here, so the chat must be gone and the database closed by the time
        // the install task finishes.
        QVERIFY(!shell.chat());
        QVERIFY(!LocalDatabase::instance().isOpen());
    }

    void theSystemLauncherRefusesHere()
    {
        // Removes the recording launcher that init installed, so the system's own answer is
        // tested.
        InstallerLauncher::setInstance(nullptr);
        _publishNewer();
        AboutViewModel about;
        QStringList notices;
        connect(&about, &AboutViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        TestAsync::run(about.downloadAsync());
        QVERIFY(!about.confirming());
        QCOMPARE(notices, QStringList{u"Installing updates is not supported on this system."_s});
        QCOMPARE(about.statusText(), u"Update feed unavailable right now."_s);
        // A refusal does not withdraw the offer, since the store still knows of a newer build.
        QVERIFY(about.downloadOffered());
        QVERIFY(_updateFiles().isEmpty());
    }

    void aMismatchedDownloadIsToldAndOfferedAgain()
    {
        _publishNewer(true);
        AboutViewModel about;
        QStringList notices;
        connect(&about, &AboutViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        TestAsync::run(about.downloadAsync());
        QCOMPARE(notices, QStringList{u"Update feed unavailable right now."_s});
        // The notice is general, while downloadError keeps the precise reason.
        QVERIFY(about.downloadError() && about.downloadError()->startsWith(u"SHA-256 mismatch"_s));
        QVERIFY(!about.confirming());
        QVERIFY(about.downloadOffered());
        QVERIFY(_launcher->launched.isEmpty());
        QVERIFY(_updateFiles().isEmpty());
    }

    void closingDuringTheDownloadStartsNothing()
    {
        _publishNewer();
        auto about = std::make_unique<AboutViewModel>();
        auto download = about->downloadAsync();
        // The task starts running when called, so the model is already downloading before the
        // event loop gets a turn.
        QVERIFY(about->downloading());
        // The model dies while its download is suspended. The task is still run to the end, to
        // show that it finishes without the model, launches nothing and leaves no file.
        about.reset();
        TestAsync::run(std::move(download));
        QVERIFY(_launcher->launched.isEmpty());
        QVERIFY(_updateFiles().isEmpty());
        QVERIFY(_world->exitCodes.isEmpty());
    }

    void theHomeDotAndTheSettingsCardFollowTheStore()
    {
        _publishNewer();
        _store().resetForTesting();
        _publishNewer();
        // The count is taken after both publications, so their own reads are part of the baseline.
        const int reads = _feedReads();
        HomeViewModel home;
        SettingsViewModel settings;
        QVERIFY(home.updateAvailable());
        QCOMPARE(settings.updateLabel(), u"0.3.0+7"_s);
        // Opening checked lately: no new read until half an hour passed, then on resume.
        QCOMPARE(_feedReads(), reads);
        // The fake clock moves past the interval at once, but the read starts only when the
        // application becomes active.
        _world->clock().advance(30min);
        home.setApplicationActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(_feedReads(), reads + 1, 30'000);
        // The running check must end first, or its result could overwrite the status set on the
        // next line.
        QTRY_VERIFY(!_store().current().isChecking);
        _store().notifier().setValue(statusWith(false, false, false));
        QVERIFY(!home.updateAvailable());
        QCOMPARE(settings.updateLabel(), QString());
    }

    void thePageShows_data() { ScreenshotRows::add(); }
    void thePageShows()
    {
        // Language and theme are set before the window is made, so the page is built with the
        // row's values from the start.
        ScreenshotRows::apply();
        _publishNewer();
        PageWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        QQuickItem *page = window.push(u"AboutScreen"_s, {});
        QVERIFY(page);
        auto *model = page->property("model").value<AboutViewModel *>();
        // The item can be missing until the page has been laid out, so each try looks it up again
        // and checks for null before asking whether it is visible.
        QTRY_VERIFY(window.item(u"downloadUpdate"_s) && window.item(u"downloadUpdate"_s)->isVisible());
        window.shoot(u"about"_s);
        window.click(u"downloadUpdate"_s);
        QTRY_VERIFY_WITH_TIMEOUT(model->confirming(), 30'000);
        // A Qt Quick Controls dialog is a popup and not an item, so it is searched for as a plain
        // QObject.
        QObject *dialog = window.window()->findChild<QObject *>(u"installUpdateDialog"_s);
        // A popup counts as opened only after its opening transition, so the screenshot does not
        // catch it halfway. Likewise it stays visible until its closing transition ends, which the
        // wait after the click allows for.
        QTRY_VERIFY(dialog->property("opened").toBool());
        window.shoot(u"about-install"_s);
        window.click(u"installLater"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(_launcher->launched.isEmpty());
    }
};


TALVO_TEST_MAIN(TestAboutScreen)
#include "tst_aboutscreen.moc"
