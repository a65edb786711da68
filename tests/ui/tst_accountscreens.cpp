/*
 * Opens the account pages in real windows, drives them by QML object name and property, and checks
 * what they show, mostly ending in a screenshot. init() gives each run a new OnboardingWorld, and
 * a test sets up that world's server before it opens a page, because the page acts on what it
 * finds. Language and theme sit in process-wide notifiers, so the data-driven tests set them first
 * and cleanup() puts them back. State that depends on the server is polled for up to 30 seconds;
 * what follows from it is then checked at once.
 */
#include "OnboardingWorld.h"
#include "PageWindow.h"
#include "protocol/DeviceRequests.h"
#include "protocol/ServerDefaults.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/onboarding/AccountViews.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/settings/ContactQrCode.h"
#include "ui/settings/LinkedDevicesViewModel.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace std::chrono_literals;
using View = AppShellViewModel::View;

namespace {

// The map is taken by value, so the caller's copy stays as it was, and an existing "shell" entry
// is replaced. Only a pointer goes in: the shell has to outlive the page, which is why tests with
// a local shell declare it before their PageWindow.
QVariantMap withShell(AppShellViewModel &shell, QVariantMap more = {})
{
    more.insert(QStringLiteral("shell"), QVariant::fromValue(&shell));
    return more;
}

} // namespace

class TestAccountScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnboardingWorld> _world;
    // Holds references to a test's local variables, so it must not be called once that test has
    // returned; cleanup() empties it.
    std::function<void()> _onNotice;

    // Reads the current data row, so it works only in a test whose _data function calls
    // _languagesAndThemes().
    void _languageAndTheme()
    {
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
    }
    // Language and theme change together: two rows show both languages and both themes once,
    // without running all four pairs.
    static void _languagesAndThemes()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::newRow("en-dark") << "en" << ThemeMode::dark;
        QTest::newRow("ru-light") << "ru" << ThemeMode::light;
    }

public Q_SLOTS:
    // Public because Qt Test runs private slots as tests. It has to be a slot, as the QML signal
    // is connected by signature string, and it may leave out the signal's QString argument.
    void _noticeShown()
    {
        if (_onNotice) {
            _onNotice();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls settles its style when it is first loaded, so this has to come before
        // any engine loads QML.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registerAccountViews();
    }
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<OnboardingWorld>();
    }
    // Also runs after a failed check has returned early from a test, so the next row still starts
    // without a picked language and with the dark theme.
    void cleanup()
    {
        _onNotice = {};
        _world.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void theShellFillsItsOnboardingSlot()
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Talvo/TalvoApp.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The screen may appear later than the window, so the lookup is repeated, with the
        // assignment made anew at each poll until it is non-null.
        QQuickItem *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = QmlTestSupport::findItem(window, QStringLiteral("onboardingScreen"))), 30'000);
        auto *model = screen->property("model").value<OnboardingViewModel *>();
        QTRY_COMPARE_WITH_TIMEOUT(model->view(), OnboardingViewModel::View::Open, 30'000);
        // Compares pointers: the screen has to use the very shell that lives in the window, not
        // another one in the same state.
        QCOMPARE(model->shell(), window->findChild<AppShellViewModel *>());
    }

    void onboardingShowsEachView_data() { _languagesAndThemes(); }
    // One shell serves all five views, while window and page are new in each pass. Loading comes
    // from a stalled connection, Error from the port, Closed from the registration mode, and
    // SessionLost from the entry reason handed to the page.
    void onboardingShowsEachView()
    {
        _languageAndTheme();
        AppShellViewModel shell;
        const struct
        {
            const char *name;
            OnboardingViewModel::View view;
        } views[] = {{"loading", OnboardingViewModel::View::Loading},
                     {"error", OnboardingViewModel::View::Error},
                     {"session-lost", OnboardingViewModel::View::SessionLost},
                     {"closed", OnboardingViewModel::View::Closed},
                     {"open", OnboardingViewModel::View::Open}};
        for (const auto &expected : views) {
            // Both server settings are written in each pass, not just when they differ. Otherwise
            // the stall from "loading" would still hold in "error" and the passes after it.
            _world->network().server().setStallNewConnections(expected.view == OnboardingViewModel::View::Loading);
            _world->network().server().setRegistrationMode(expected.view == OnboardingViewModel::View::Closed
                                                               ? ServerRegistrationMode::closed
                                                               : ServerRegistrationMode::open);
            // Only the "error" pass gets port 1; the others get the port the test server listens
            // on. ServerDefaults caches what it read from the environment, so without the reset
            // below a page could still use the previous pass's port.
            qputenv("TALVO_PORT", expected.view == OnboardingViewModel::View::Error
                                      ? QByteArray("1")
                                      : QByteArray::number(_world->network().server().port()));
            ServerDefaults::resetCachedEnvironmentForTesting();
            const bool lost = expected.view == OnboardingViewModel::View::SessionLost;
            PageWindow window;
            QVERIFY(QTest::qWaitForWindowExposed(window.window()));
            QQuickItem *page = window.push(
                QStringLiteral("OnboardingScreen"),
                withShell(shell, {{QStringLiteral("entryReason"), int(lost ? AppShellViewModel::EntryReason::SessionLost
                                                                            : AppShellViewModel::EntryReason::None)},
                                  {QStringLiteral("entryMessage"), lost ? AppLocalizations::instance().deviceRevoked() : QString()}}));
            QVERIFY(page);
            auto *model = page->property("model").value<OnboardingViewModel *>();
            QVERIFY(model);
            // The other views are reached some time after the page opens and are polled for.
            // Loading is where the stalled page should still be, so it is covered by the immediate
            // comparison below alone.
            if (expected.view != OnboardingViewModel::View::Loading) {
                QTRY_COMPARE_WITH_TIMEOUT(model->view(), expected.view, 30'000);
            }
            QCOMPARE(model->view(), expected.view);
            window.shoot(QStringLiteral("onboarding-") + QLatin1String(expected.name));
        }
        _world->network().server().setStallNewConnections(false);
    }

    void theLinkCodeNearExpiryShows_data() { _languagesAndThemes(); }
    void theLinkCodeNearExpiryShows()
    {
        _languageAndTheme();
        // Has to be set before the page opens, since the page shows a code issued with this
        // lifetime.
        _world->network().server().store().linkCodes().setLifetime(25s);
        AppShellViewModel shell;
        PageWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        window.push(QStringLiteral("LinkDeviceScreen"), withShell(shell));
        QQuickItem *expiry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((expiry = QmlTestSupport::findItem(window.window(), QStringLiteral("linkDeviceExpiry")))
                                     && expiry->isVisible(), 30'000);
        // 25 seconds read as minutes and seconds give "0:25". This holds only until the first
        // second is counted off, so nothing slow may come between the wait and this check.
        QCOMPARE(expiry->property("text").toString(), QStringLiteral("0:25"));
        window.shoot(QStringLiteral("link-device-near-expiry"));
    }

    void theRecoveryScreenShows_data() { _languagesAndThemes(); }
    void theRecoveryScreenShows()
    {
        _languageAndTheme();
        AppShellViewModel shell;
        PageWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        QVERIFY(window.push(QStringLiteral("RecoveryScreen"), withShell(shell)));
        // Only the end of the text is compared, which ties the field to this server's port and
        // leaves the host's form open.
        QVERIFY(QmlTestSupport::findItem(window.window(), QStringLiteral("recoveryServer"))->property("text").toString()
                    .endsWith(QString::number(_world->network().server().port())));
        window.shoot(QStringLiteral("recovery"));
    }

    void theAccountDialogsShow_data() { _languagesAndThemes(); }
    // Goes through four dialogs on one page. Each is closed before the next opens, so that a
    // screenshot shows a single dialog.
    void theAccountDialogsShow()
    {
        _languageAndTheme();
        AppShellViewModel &shell = _world->signedInShell();
        _world->network().server().setRegistrationMode(ServerRegistrationMode::closed);
        PageWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        QQuickItem *dialogs = window.push(QStringLiteral("AccountDialogs"), withShell(shell));
        QVERIFY(dialogs);

        QMetaObject::invokeMethod(dialogs, "showSecret");
        QTRY_VERIFY(QmlTestSupport::findItem(window.window(), QStringLiteral("recoverySecretText")));
        // The dereference relies on the signed-in session holding a recovery secret.
        QCOMPARE(QmlTestSupport::findItem(window.window(), QStringLiteral("recoverySecretText"))->property("text").toString(),
                 *shell.session()->recoverySecret);
        window.shoot(QStringLiteral("dialog-secret"));
        // Copying closes the dialog first; the notice comes after.
        QObject *secretDialog = dialogs->findChild<QObject *>(QStringLiteral("recoverySecretDialog"));
        // Stays false if no notice comes and also if one comes while the dialog is open, so the
        // wait below proves both the notice and the order. Connection and handler have to be in
        // place before the click, because the signal can arrive during it.
        bool closedBeforeNotice = false;
        connect(dialogs, SIGNAL(notice(QString)), this, SLOT(_noticeShown()));
        _onNotice = [&] { closedBeforeNotice = !secretDialog->property("opened").toBool(); };
        // Emits the button's signal by name, without a mouse event, so neither its position nor
        // its enabled state plays a part.
        QMetaObject::invokeMethod(QmlTestSupport::findItem(window.window(), QStringLiteral("copySecret")), "clicked");
        QTRY_VERIFY(closedBeforeNotice);

        QMetaObject::invokeMethod(dialogs, "showQrCode");
        ContactQrCode *qr = nullptr;
        QTRY_VERIFY((qr = qobject_cast<ContactQrCode *>(QmlTestSupport::findItem(window.window(), QStringLiteral("contactQrCode")))));
        QCOMPARE(qr->text(), QStringLiteral("talvo:contact:") + shell.session()->uin);
        // The smallest standard QR code has 21 modules on a side, so a lower number would mean
        // that no code was made.
        QVERIFY(qr->modules() >= 21);
        QCOMPARE(qr->width(), 220.0);
        window.shoot(QStringLiteral("dialog-qr"));
        // A popup is not a visual item, so it is looked up among the QObject children rather than
        // with findItem().
        QMetaObject::invokeMethod(dialogs->findChild<QObject *>(QStringLiteral("qrCodeDialog")), "close");

        QMetaObject::invokeMethod(dialogs, "showInvite");
        QQuickItem *pin = nullptr;
        // The item can be there before its PIN, so one poll asks for all three: found, visible and
        // six characters long.
        QTRY_VERIFY_WITH_TIMEOUT((pin = QmlTestSupport::findItem(window.window(), QStringLiteral("invitePin")))
                                     && pin->isVisible() && pin->property("text").toString().size() == 6, 30'000);
        window.shoot(QStringLiteral("dialog-invite"));
        QMetaObject::invokeMethod(dialogs->findChild<QObject *>(QStringLiteral("inviteDialog")), "close");

        QMetaObject::invokeMethod(dialogs, "showOblivion");
        QQuickItem *confirm = nullptr;
        QTRY_VERIFY((confirm = QmlTestSupport::findItem(window.window(), QStringLiteral("oblivionConfirm"))) && confirm->isVisible());
        // The button has to start disabled and turn on once the field holds the confirmation word
        // of the current language. The binding follows the text at once, so no wait is needed.
        QVERIFY(!confirm->isEnabled());
        QmlTestSupport::findItem(window.window(), QStringLiteral("oblivionField"))
            ->setProperty("text", AppLocalizations::instance().confirmationWord());
        QVERIFY(confirm->isEnabled());
        window.shoot(QStringLiteral("dialog-oblivion"));
    }

    void theLinkedDevicesPageShows_data() { _languagesAndThemes(); }
    void theLinkedDevicesPageShows()
    {
        _languageAndTheme();
        AppShellViewModel &shell = _world->signedInShell();
        const AuthenticatedClientSession other = _world->network().linkDevice(*shell.session(), QStringLiteral("Phone"));
        // The device stays linked after its client closes: the list below still counts two, this
        // one and the shell's own.
        TestAsync::run(other.initialClient->close());
        PageWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        QQuickItem *page = window.push(QStringLiteral("LinkedDevicesScreen"), withShell(shell));
        auto *model = page->property("model").value<LinkedDevicesViewModel *>();
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 30'000);
        QCOMPARE(model->errorText(), QString());
        QCOMPARE(model->devices().size(), 2);
        // The list can build its rows after the model has finished loading, so the button is
        // polled for. Its object name ends in the device id.
        QTRY_VERIFY(QmlTestSupport::findItem(window.window(), QStringLiteral("revoke_") + other.session.deviceId));
        QVERIFY(QmlTestSupport::findItem(window.window(), QStringLiteral("revoke_") + other.session.deviceId)->isVisible());
        // The shell's own device has a revoke button too, but a hidden one, so the lookup succeeds
        // and only visibility tells the two rows apart.
        QVERIFY(!QmlTestSupport::findItem(window.window(), QStringLiteral("revoke_") + shell.session()->deviceId)->isVisible());
        window.shoot(QStringLiteral("linked-devices"));

        // Cancelling either dialog sends nothing.
        const int revokes = _world->network().server().frameCount(DeviceRequests::revokeDeviceFrame);
        const int approvals = _world->authRequests();
        QMetaObject::invokeMethod(QmlTestSupport::findItem(window.window(), QStringLiteral("revoke_") + other.session.deviceId), "clicked");
        QTRY_VERIFY(QmlTestSupport::findItem(window.window(), QStringLiteral("revokeCancel")));
        QMetaObject::invokeMethod(QmlTestSupport::findItem(window.window(), QStringLiteral("revokeCancel")), "clicked");
        QMetaObject::invokeMethod(QmlTestSupport::findItem(window.window(), QStringLiteral("linkedDevicesApprove")), "clicked");
        QTRY_VERIFY(QmlTestSupport::findItem(window.window(), QStringLiteral("approveCancel")));
        // With a code typed in, cancelling has something to send by mistake.
        QmlTestSupport::findItem(window.window(), QStringLiteral("approveCodeField"))->setProperty("text", QStringLiteral("123 456"));
        QMetaObject::invokeMethod(QmlTestSupport::findItem(window.window(), QStringLiteral("approveCancel")), "clicked");
        // A request that must not happen cannot be polled for, so a stray one gets time to arrive
        // before the counts are compared.
        ShellFixture::settle();
        QCOMPARE(_world->network().server().frameCount(DeviceRequests::revokeDeviceFrame), revokes);
        QCOMPARE(_world->authRequests(), approvals);
        QCOMPARE(model->devices().size(), 2);
    }
};

TALVO_TEST_MAIN(TestAccountScreens)
#include "tst_accountscreens.moc"
