/*
 * Tests the settings screen and the pages behind it, both as bare view models and as pages clicked
 * in a window. Tests that need an account sign in to a development server in a fresh world; others
 * get a bare session or no chat at all. The preference stores are singletons that write files
 * under the world's data root, so they are reset before each test, and files are read back to
 * prove a save. Saves and lookups go on after the call returns, so the tests wait before they read
 * results or let the world go.
 */
#include "NavigatorWindow.h"
#include "OnboardingWorld.h"
#include "PageWindow.h"
#include "ScreenshotRows.h"
#include "chat/ChatService.h"
#include "settings/CallDebugPreferencesStore.h"
#include "settings/NotificationPreferencesStore.h"
#include "support/InMemoryClipboard.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/onboarding/AccountViews.h"
#include "settings/DataAndStorageSettingsStore.h"
#include "settings/MediaUsageStore.h"
#include "ui/home/HomeViewModel.h"
#include "ui/settings/DataAndStorageViewModel.h"
#include "ui/settings/DebugSettingsViewModel.h"
#include "ui/settings/NotificationSettingsViewModel.h"
#include "ui/settings/OwnAvatarViewModel.h"
#include "ui/settings/ProfileEditorViewModel.h"
#include "ui/widgets/AvatarCropViewModel.h"
#include "media/LocalAvatarStore.h"
#include "protocol/ContactRequests.h"
#include "protocol/RequestType.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/settings/SettingsViews.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/theme/ThemeNotifier.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using View = AppShellViewModel::View;

namespace {

// A session made by hand, for tests that need a login's facts but no server. The secret is
// optional, since having none and having one lead to different rows.
AccountSession sessionWith(std::optional<QString> secret, bool registrationClosed)
{
    AccountSession session;
    session.uin = QStringLiteral("100042");
    session.recoverySecret = std::move(secret);
    session.registrationClosed = registrationClosed;
    return session;
}

} // namespace

// Qt Test calls `init` and `cleanup` around each test function and each data row, so a row starts
// with its own world, data root and reset stores. Windows and view models are locals of the tests
// and are gone before `cleanup` drops the world they point into.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnboardingWorld> _world;

    // Opens the page as the app would, with chat and shell as its properties. Gives null when the
    // window does not show, so callers check the result before they ask it for its model.
    static QQuickItem *_pushSettings(PageWindow &window, AppShellViewModel &shell)
    {
        if (!QTest::qWaitForWindowExposed(window.window())) {
            return nullptr;
        }
        return window.push(QStringLiteral("SettingsScreen"), {{QStringLiteral("chat"), QVariant::fromValue(shell.chatHandle())},
                                                              {QStringLiteral("shell"), QVariant::fromValue(&shell)}});
    }

    // Work still running when the world goes would outlive its server.
    static void _waitForLookups(const SettingsViewModel &settings)
    {
        // The profile lookup started by setting the chat is what this waits for. A timeout is
        // recorded as a failure, but returns from this helper alone.
        QTRY_VERIFY_WITH_TIMEOUT(!settings.profileLoading(), 30'000);
    }

    // What a store has really written, read from disk past the store's own memory. A missing file
    // or broken JSON gives an empty object, so callers choose a default for `toBool` that makes a
    // missing key fail.
    QJsonObject _storedJson(const QString &fileName)
    {
        QFile file(QDir(_world->dataRoot()).filePath(fileName));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registerAccountViews();
        registerSettingsViews();
    }
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<OnboardingWorld>();
        // The resets come after the new world, whose data root is where the stores write. Without
        // them, values from the test before would still be in memory.
        CallDebugPreferencesStore::instance().resetForTesting();
        NotificationPreferencesStore::instance().resetForTesting();
        DataAndStorageSettingsStore::instance().resetForTesting();
        MediaUsageStore::instance().resetForTesting();
    }
    void cleanup()
    {
        _world.reset();
        CallDebugPreferencesStore::instance().resetForTesting();
        NotificationPreferencesStore::instance().resetForTesting();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void theHomeScreenFillsItsSettingsTab()
    {
        AppShellViewModel &shell = _world->signedInShell();
        PageWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        // The test registers the real home page under a name of its own, so it can be pushed like
        // any other view. The registry is a singleton, and the empty URL below takes the name out
        // of use again.
        ViewRegistry::instance().registerView(QStringLiteral("HomeScreenUnderTest"), QUrl(QStringLiteral("qrc:/Talvo/home/HomeScreen.qml")));
        QVERIFY(window.push(QStringLiteral("HomeScreenUnderTest"), {{QStringLiteral("chat"), QVariant::fromValue(shell.chatHandle())},
                                                                    {QStringLiteral("shell"), QVariant::fromValue(&shell)}}));
        ViewRegistry::instance().registerView(QStringLiteral("HomeScreenUnderTest"), QUrl());
        QQuickItem *home = nullptr;
        // The assignment inside the condition keeps the item for the lines below once the wait
        // succeeds; the extra brackets mark it as meant.
        QTRY_VERIFY((home = window.item(QStringLiteral("homeScreen"))));
        home->property("model").value<HomeViewModel *>()->selectTab(HomeViewModel::settingsTab);
        QQuickItem *settings = nullptr;
        QTRY_VERIFY((settings = window.item(QStringLiteral("settingsScreen"))));
        auto *model = settings->property("model").value<SettingsViewModel *>();
        // The tab has to hand on the very chat and shell the home screen was given, so the
        // pointers themselves are compared.
        QCOMPARE(model->chat(), shell.chatHandle());
        QCOMPARE(model->shell(), &shell);
        _waitForLookups(*model);
    }

    void rowsFollowTheLogin_data()
    {
        QTest::addColumn<std::optional<QString>>("secret");
        QTest::addColumn<bool>("registrationClosed");
        QTest::addColumn<bool>("secretShown");
        QTest::addColumn<bool>("inviteShown");
        // The two inputs act apart from each other: having a secret shows the secret row, and
        // closed registration shows the invite row. The last row, with no secret but closed
        // registration, shows the invite alone.
        QTest::newRow("no secret, open") << std::optional<QString>() << false << false << false;
        QTest::newRow("empty secret") << std::optional<QString>(QString()) << false << true << false;
        QTest::newRow("secret, closed") << std::optional<QString>(QStringLiteral("s3cret")) << true << true << true;
        QTest::newRow("no secret, closed") << std::optional<QString>() << true << false << true;
    }
    void rowsFollowTheLogin()
    {
        QFETCH(std::optional<QString>, secret);
        QFETCH(bool, registrationClosed);
        QFETCH(bool, secretShown);
        QFETCH(bool, inviteShown);
        // With a null service there is nobody to look a profile up with, so the rows follow the
        // session alone. The header then falls back to the uin, and the username is empty.
        ChatSessionHandle handle(nullptr, sessionWith(secret, registrationClosed));
        SettingsViewModel settings;
        settings.setChat(&handle);
        QCOMPARE(settings.recoverySecretShown(), secretShown);
        QCOMPARE(settings.inviteShown(), inviteShown);
        QCOMPARE(settings.headerText(), QStringLiteral("UIN 100042"));
        QCOMPARE(settings.username(), QString());
    }

    void theHeaderFollowsTheProfile()
    {
        AppShellViewModel &shell = _world->signedInShell();
        SettingsViewModel settings;
        settings.setShell(&shell);
        settings.setChat(shell.chatHandle());
        const QString uin = shell.session()->uin;
        QCOMPARE(settings.uin(), uin);
        // Work started by setting the chat gets its turn before the profile changes.
        ShellFixture::settle();
        // A change pushed by the server reaches the header without reopening the tab.
        TestAsync::run(shell.chat()->updateProfile({.displayName = QStringLiteral("Ada"), .username = QStringLiteral("ada_") + uin, .avatarRef = std::nullopt}));
        // Name and username are waited for separately, as this test does not promise that both
        // arrive in one change. The uin in the username keeps it apart from other accounts'.
        QTRY_COMPARE_WITH_TIMEOUT(settings.headerText(), QStringLiteral("Ada"), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(settings.username(), QStringLiteral("ada_") + uin, 30'000);
        _waitForLookups(settings);
    }

    void copyingTheUinTellsIt()
    {
        ChatSessionHandle handle(nullptr, sessionWith(std::nullopt, false));
        SettingsViewModel settings;
        // A clipboard in memory keeps the test away from the system's own, which other programs
        // share.
        auto clipboard = std::make_shared<InMemoryClipboard>();
        settings.setClipboard(clipboard);
        settings.setChat(&handle);
        QStringList notices;
        connect(&settings, &SettingsViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        settings.copyUin();
        // The copied text has the "UIN " in front, just as the header shows it, and is not the
        // bare number.
        QCOMPARE(clipboard->text(), QStringLiteral("UIN 100042"));
        QCOMPARE(notices, QStringList{QStringLiteral("UIN copied.")});
    }

    void savedMessagesOpensTheConversationPage()
    {
        AppShellViewModel &shell = _world->signedInShell();
        NavigatorWindow window({});
        // A small page stands in for the conversation and keeps what it was opened with, so the
        // test can check the navigation without building the real page.
        ViewRegistry::instance().registerView(QStringLiteral("DialogScreen"),
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_SETTINGS_TEST_DATA "/TestDialogPage.qml")));
        SettingsViewModel settings;
        settings.setChat(shell.chatHandle());
        settings.openSavedMessages();
        // The stack starts empty, so a depth of 1 means that exactly one page was opened.
        QTRY_COMPARE_WITH_TIMEOUT(window.depth(), 1, 30'000);
        QObject *page = window.stack()->property("currentItem").value<QObject *>();
        // Asking again for the saved messages is expected to give the same conversation, so its id
        // can be compared with the one the page received.
        const StartPmResult expected = TestAsync::run(shell.chat()->startSavedMessages());
        QCOMPARE(page->property("conversationId").toLongLong(), expected.conversationId);
        QCOMPARE(page->property("chat").value<QObject *>(), shell.chatHandle());
        _waitForLookups(settings);
        // Taken back by hand, as the registry outlives the test and would give the small page to
        // later ones.
        ViewRegistry::instance().registerView(QStringLiteral("DialogScreen"), QUrl());
    }

    void logOutRunsOnceAndDisablesTheAccountRows()
    {
        AppShellViewModel &shell = _world->signedInShell();
        PageWindow window;
        QQuickItem *page = _pushSettings(window, shell);
        QVERIFY(page);
        auto *settings = page->property("model").value<SettingsViewModel *>();
        _waitForLookups(*settings);
        QVERIFY(window.item(QStringLiteral("logOutRow"))->isEnabled());
        // Called on the model, past the question the row would ask, so the test deals with the
        // running log out alone.
        settings->logOut();
        // The runner is busy before control returns to the event loop, which is what lets the rows
        // below be checked without waiting.
        QVERIFY(settings->runner()->busy());
        for (const char *row : {"logOutRow", "deleteAccountRow", "inviteRow"}) {
            QVERIFY2(!window.item(QString::fromLatin1(row))->isEnabled(), row);
        }
        // Rows that do not touch the account stay usable while the log out runs.
        QVERIFY(window.item(QStringLiteral("savedMessagesRow"))->isEnabled());
        // A second request while the first runs does nothing.
        settings->logOut();
        QVERIFY(_world->waitForView(View::Onboarding));
    }

    // Logging out throws this device's database away: the row asks first, and only "Log Out" in the
    // question goes on.
    void logOutAsksBeforeItRemovesThisDevicesMessages()
    {
        AppShellViewModel &shell = _world->signedInShell();
        PageWindow window;
        QQuickItem *page = _pushSettings(window, shell);
        QVERIFY(page);
        auto *settings = page->property("model").value<SettingsViewModel *>();
        _waitForLookups(*settings);
        // Dialogs are found through the window's object tree by their object name, which works
        // while they are still closed.
        QObject *question = window.window()->findChild<QObject *>(QStringLiteral("logOutDialog"));
        QVERIFY(question);

        window.click(QStringLiteral("logOutRow"));
        // A Qt Quick popup is `opened` when its enter transition is over, and stops being
        // `visible` when its exit transition is over. Waiting for these keeps the clicks from
        // landing on a dialog in motion.
        QTRY_VERIFY(question->property("opened").toBool());
        QVERIFY(window.item(QStringLiteral("logOutQuestion"))->property("text").toString().contains(QStringLiteral("messages")));
        // Showing the question starts nothing yet.
        QVERIFY(!settings->runner()->busy());
        window.click(QStringLiteral("logOutCancel"));
        QTRY_VERIFY(!question->property("visible").toBool());
        // A log out started by mistake would need the event loop to show itself, so it gets a
        // chance to run before the view is checked.
        ShellFixture::settle();
        QCOMPARE(shell.view(), View::Home);
        // The login is still stored, so the next start would sign in again; after the confirmed
        // log out below it must be gone.
        QVERIFY(_world->savedLogin());

        window.click(QStringLiteral("logOutRow"));
        QTRY_VERIFY(question->property("opened").toBool());
        window.click(QStringLiteral("logOutConfirm"));
        QVERIFY(_world->waitForView(View::Onboarding));
        QVERIFY(!_world->savedLogin());
    }

    // The deletion's confirmation is typed at once: its field has the keyboard as soon as the
    // dialog is open, and the word typed there lets the deletion go on.
    void theDeletionFieldTakesTheKeyboardWhenItOpens()
    {
        // The texts are pinned to English, so the test does not depend on the language of the
        // machine.
        LocaleNotifier::instance().setValue(QStringLiteral("en"));
        AppShellViewModel &shell = _world->signedInShell();
        PageWindow window;
        QQuickItem *page = _pushSettings(window, shell);
        QVERIFY(page);
        _waitForLookups(*page->property("model").value<SettingsViewModel *>());
        // An item has active focus just while its window is active, so the window is activated
        // before the dialog opens. Without this the focus check below could fail though the dialog
        // did its part.
        window.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.window()));
        QObject *dialog = window.window()->findChild<QObject *>(QStringLiteral("oblivionDialog"));
        QVERIFY(dialog);

        window.click(QStringLiteral("deleteAccountRow"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *field = window.item(QStringLiteral("oblivionField"));
        QQuickItem *confirm = window.item(QStringLiteral("oblivionConfirm"));
        QVERIFY(field && confirm);
        // Nothing has clicked the field: the dialog itself must have given it the focus.
        QVERIFY(field->hasActiveFocus());
        QVERIFY(!confirm->isEnabled());
        // The keys go to the window and not to the field, so they arrive there because of the
        // focus. The word turns the button from disabled to enabled.
        QmlTestSupport::typeText(window.window(), QStringLiteral("DELETE"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("DELETE"));
        QVERIFY(confirm->isEnabled());
        window.shoot(QStringLiteral("dialog-oblivion-typed"));

        // Closed instead of confirmed: the test stops short of the deletion, and the account is
        // still at home afterwards.
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(shell.view(), View::Home);
    }

    void theLanguageRowShowsTheShownLanguage()
    {
        AppShellViewModel &shell = _world->signedInShell();
        PageWindow window;
        QQuickItem *page = _pushSettings(window, shell);
        QVERIFY(page);
        _waitForLookups(*page->property("model").value<SettingsViewModel *>());
        // The language changes while the page is already open, so the row has to follow the
        // notifier, not a value read once. Its text is the language's name in that language.
        LocaleNotifier::instance().setValue(QStringLiteral("en"));
        QTRY_COMPARE(window.item(QStringLiteral("languageRowValue"))->property("text").toString(), QStringLiteral("English"));
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        QTRY_COMPARE(window.item(QStringLiteral("languageRowValue"))->property("text").toString(), QStringLiteral("Русский"));
    }

    void theDarkModeSwitchSetsLightOrDark_data()
    {
        QTest::addColumn<ThemeMode>("start");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<ThemeMode>("result");
        QTest::newRow("off from dark") << ThemeMode::dark << false << ThemeMode::light;
        // The switch knows two positions, while the theme has three modes. Switching off while the
        // theme follows the system gives a fixed light theme and leaves the system mode.
        QTest::newRow("off from system") << ThemeMode::system << false << ThemeMode::light;
        QTest::newRow("on from light") << ThemeMode::light << true << ThemeMode::dark;
    }
    void theDarkModeSwitchSetsLightOrDark()
    {
        QFETCH(ThemeMode, start);
        QFETCH(bool, dark);
        QFETCH(ThemeMode, result);
        ThemeNotifier::instance().setValue(start);
        SettingsViewModel settings;
        settings.setDarkMode(dark);
        QCOMPARE(ThemeNotifier::instance().value(), result);
        // The position shown afterwards agrees with the mode that was set: on for dark, off for
        // light.
        QCOMPARE(settings.darkMode(), result == ThemeMode::dark);
    }

    void theLanguageDialogMarksAndSwitchesTheShownLanguage()
    {
        AppShellViewModel &shell = _world->signedInShell();
        PageWindow window;
        QQuickItem *page = _pushSettings(window, shell);
        QVERIFY(page);
        _waitForLookups(*page->property("model").value<SettingsViewModel *>());
        window.click(QStringLiteral("languageRow"));
        QTRY_VERIFY(window.item(QStringLiteral("language_en")));
        // The texts shown, not the system's language, decide the mark.
        QCOMPARE(window.item(QStringLiteral("language_en"))->property("checked").toBool(),
                 AppLocalizations::instance().localeName() == QStringLiteral("en"));
        window.click(QStringLiteral("language_ru"));
        // The click has set the notifier by the time it returns, while the page's texts are waited
        // for on the next line.
        QCOMPARE(LocaleNotifier::instance().value(), std::optional<QString>(QStringLiteral("ru")));
        QTRY_COMPARE(window.item(QStringLiteral("languageRow"))->property("title").toString(), QStringLiteral("Язык"));
        QVERIFY(window.item(QStringLiteral("language_ru"))->property("checked").toBool());
        // The way back goes through the dialog once more, this time with the page already in
        // Russian.
        window.click(QStringLiteral("languageRow"));
        window.click(QStringLiteral("language_en"));
        QTRY_COMPARE(window.item(QStringLiteral("languageRow"))->property("title").toString(), QStringLiteral("Language"));
    }

    void eachDebugSwitchWritesItsField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("forceRelay") << "forceRelay" << "force_relay";
        QTest::newRow("forceTurns") << "forceTurns" << "force_turns";
        QTest::newRow("callDiagnostics") << "callDiagnostics" << "call_diagnostics";
    }
    void eachDebugSwitchWritesItsField()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        SettingsViewModel settings;
        DebugSettingsViewModel debug;
        debug.setSettings(&settings);
        // Builds the setter's name from the property's: "forceRelay" becomes "F" and "orceRelay"
        // behind "set", so `setForceRelay`. It is then called by name, and a setter that QML could
        // not call would fail the check.
        const QByteArray setter = "set" + name.left(1).toUpper().toLatin1() + name.mid(1).toLatin1();
        QVERIFY(QMetaObject::invokeMethod(&debug, setter.constData(), Q_ARG(bool, true)));
        QTRY_VERIFY(!settings.debugSaving());
        // Goes through the three switches, not just the one set, so a setter wired to the wrong
        // field or to two fields is caught.
        for (const QString &field : {QStringLiteral("forceRelay"), QStringLiteral("forceTurns"), QStringLiteral("callDiagnostics")}) {
            QCOMPARE(debug.property(field.toLatin1().constData()).toBool(), field == name);
        }
        // The key on disk is spelled with underscores, unlike the property. A missing key reads as
        // false and fails.
        QCOMPARE(_storedJson(QStringLiteral("call-debug-preferences.json")).value(key).toBool(), true);
    }

    void aDebugToggleWhileSavingIsDropped()
    {
        SettingsViewModel settings;
        DebugSettingsViewModel debug;
        debug.setSettings(&settings);
        // The store makes the new value current, and tells it, while the save still runs: a toggle
        // asked for then is dropped, and the switches show disabled meanwhile.
        std::optional<bool> enabledDuringSave;
        const auto connection = connect(&CallDebugPreferencesStore::instance().notifier(), &ChangeNotifier::changed, this, [&] {
            // Acts on the first change alone. The value is stored before the second toggle is
            // tried, so a change caused by that toggle could not enter here again.
            if (!enabledDuringSave) {
                enabledDuringSave = debug.switchesEnabled();
                debug.setForceTurns(true);
            }
        });
        debug.setForceRelay(true);
        QTRY_VERIFY(!settings.debugSaving());
        // The function above refers to local variables, while the store lives on after the test,
        // so the connection must be cut before they go.
        disconnect(connection);
        // An empty optional would mean that no change was told at all. Holding false shows both
        // that it was told and that the switches were disabled then.
        QCOMPARE(enabledDuringSave, std::optional<bool>(false));
        QVERIFY(debug.switchesEnabled());
        QVERIFY(debug.forceRelay());
        QVERIFY(!debug.forceTurns());
    }

    void eachNotificationSwitchWritesItsField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("directMessagesEnabled") << "directMessagesEnabled" << "direct_messages_enabled";
        QTest::newRow("groupMessagesEnabled") << "groupMessagesEnabled" << "group_messages_enabled";
        QTest::newRow("channelMessagesEnabled") << "channelMessagesEnabled" << "channel_messages_enabled";
        QTest::newRow("outgoingSoundEnabled") << "outgoingSoundEnabled" << "outgoing_sound_enabled";
        QTest::newRow("incomingSoundEnabled") << "incomingSoundEnabled" << "incoming_sound_enabled";
        QTest::newRow("incomingVibrationEnabled") << "incomingVibrationEnabled" << "incoming_vibration_enabled";
        QTest::newRow("incomingPopupEnabled") << "incomingPopupEnabled" << "incoming_popup_enabled";
        QTest::newRow("callSoundEnabled") << "callSoundEnabled" << "call_sound_enabled";
        QTest::newRow("badgeCountPersonal") << "badgeCountPersonal" << "badge_count_personal";
        QTest::newRow("badgeCountGroups") << "badgeCountGroups" << "badge_count_groups";
        QTest::newRow("badgeCountChannels") << "badgeCountChannels" << "badge_count_channels";
    }
    void eachNotificationSwitchWritesItsField()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        NotificationSettingsViewModel page;
        // The switches start on after the reset, so switching one off is what makes a visible
        // change.
        page.setSwitch(name, false);
        QTRY_COMPARE(page.switches().value(name).toBool(), false);
        const QVariantMap positions = page.switches();
        // A new switch changes this number and needs a data row above, or its field would go
        // untested.
        QCOMPARE(positions.size(), 11);
        for (auto it = positions.begin(); it != positions.end(); ++it) {
            // The switch under test must be off and the other ten still on, which catches a name
            // mapped to the wrong field.
            QCOMPARE(it.value().toBool(), it.key() != name);
        }
        // The default of true makes a missing key fail: the file has to hold an explicit false.
        QCOMPARE(_storedJson(QStringLiteral("notification-preferences.json")).value(key).toBool(true), false);
    }

    void resetTurnsEverySwitchOnAndAnOutsideChangeShows()
    {
        NotificationSettingsViewModel page;
        QSignalSpy changes(&page, &NotificationSettingsViewModel::changed);
        // Changed through the store and not through the page, as another part of the app might.
        // The page has to notice it by itself.
        TestAsync::run(NotificationPreferencesStore::instance().update({.incomingSoundEnabled = false, .badgeCountGroups = false}));
        QVERIFY(changes.count() >= 1);
        QCOMPARE(page.switches().value(QStringLiteral("incomingSoundEnabled")).toBool(), false);
        page.reset();
        // Reset is not waited for by the call, so the check repeats until no switch is off.
        QTRY_VERIFY(!page.switches().values().contains(QVariant(false)));
    }

    void aFailedNotificationWriteIsTold()
    {
        // A folder where the file goes makes every write fail.
        QVERIFY(QDir(_world->dataRoot()).mkpath(QStringLiteral("notification-preferences.json/x")));
        NotificationSettingsViewModel page;
        QStringList notices;
        connect(&page, &NotificationSettingsViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        page.setSwitch(QStringLiteral("callSoundEnabled"), false);
        // One failed write gives one notice. Its wording is left open on the next line; it just
        // must not be empty.
        QTRY_COMPARE(notices.size(), 1);
        QVERIFY(!notices.first().isEmpty());
        // The new position stays for this run.
        QCOMPARE(page.switches().value(QStringLiteral("callSoundEnabled")).toBool(), false);
    }

    // A blank name is refused with a word, changing nothing; an empty username clears it.
    void aProfileSaveRefusesABlankNameAndSendsAnEmptyUsername()
    {
        AppShellViewModel &shell = _world->signedInShell();
        const std::shared_ptr<ChatService> chat = shell.chat();
        const qint64 uin = shell.session()->uin.toLongLong();
        // Gives the account a name and a username first, so that the refused save has something it
        // could have damaged.
        TestAsync::run(chat->updateProfile({.displayName = QStringLiteral("Ada"), .username = QStringLiteral("ada_") + QString::number(uin), .avatarRef = std::nullopt}));
        ProfileEditorViewModel editor;
        editor.setChat(shell.chatHandle());
        // The avatar needs a name even while the field is blank: spaces alone fall back to the
        // uin, and a real name is used as typed.
        QCOMPARE(editor.avatarName(QStringLiteral("  ")), QStringLiteral("UIN ") + QString::number(uin));
        QCOMPARE(editor.avatarName(QStringLiteral("Bo")), QStringLiteral("Bo"));
        QSignalSpy saved(&editor, &ProfileEditorViewModel::saved);
        QSignalSpy notices(&editor, &ProfileEditorViewModel::notice);
        // Both fields would change here, so an unchanged username below shows that the whole save
        // was held back and not just the name.
        TestAsync::run(editor.saveAsync(QStringLiteral("   "), QString()));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Enter a display name."));
        // Asked from the server anew, so the check does not rest on what the editor believes.
        std::optional<ContactInfo> stored = TestAsync::run(chat->lookupUser(uin));
        QVERIFY(stored);
        QCOMPARE(stored->username, std::optional<QString>(QStringLiteral("ada_") + QString::number(uin)));

        // The spaces around the name are cut off before it is sent: " Ada " is stored as "Ada".
        TestAsync::run(editor.saveAsync(QStringLiteral(" Ada "), QString()));
        QCOMPARE(saved.count(), 1);
        stored = TestAsync::run(chat->lookupUser(uin));
        QVERIFY(stored);
        QCOMPARE(stored->displayName, QStringLiteral("Ada"));
        // A cleared username may come back as missing or as empty, and both count as cleared.
        QVERIFY(!stored->username || stored->username->isEmpty());
    }

    void aRefusedProfileSaveIsToldAndKeepsThePage()
    {
        AppShellViewModel &shell = _world->signedInShell();
        // A second account takes the username first, over its own connection, which is closed
        // again once the name is held.
        const AuthenticatedClientSession other = _world->network().createAccount(QStringLiteral("Other"));
        TestAsync::run(ContactRequests::updateProfile(*other.initialClient, {.displayName = std::nullopt, .username = QStringLiteral("taken_name"), .avatarRef = std::nullopt}));
        TestAsync::run(other.initialClient->close());
        ProfileEditorViewModel editor;
        editor.setChat(shell.chatHandle());
        QSignalSpy saved(&editor, &ProfileEditorViewModel::saved);
        QStringList notices;
        connect(&editor, &ProfileEditorViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        TestAsync::run(editor.saveAsync(QStringLiteral("Ada"), QStringLiteral("taken_name")));
        // Without `saved` the page stays open with what was typed, and the lowered `saving` flag
        // below lets the user try another name.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(QStringLiteral("already taken")));
        QVERIFY(!editor.saving());
    }

    void aPickedPictureIsCroppedAndUploadedAndItsCopiesGo()
    {
        AppShellViewModel &shell = _world->signedInShell();
        const qint64 uin = shell.session()->uin.toLongLong();
        OwnAvatarViewModel avatars;
        avatars.setChat(shell.chatHandle());
        // The store of local avatars is opened before the view model is asked for the own picture.
        TestAsync::run(LocalAvatarStore::instance().initialize());
        QVERIFY(!avatars.hasOwnAvatar());
        QTemporaryDir files;
        // Larger than the limit on purpose: the longer side goes from 3000 to 2048, and the other
        // from 2000 to 2000 * 2048 / 3000 = 1365.3, cut to 1365.
        QImage picture(3000, 2000, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString picked = files.filePath(QStringLiteral("photo.png"));
        QVERIFY(picture.save(picked));

        QSignalSpy cropRequested(&avatars, &OwnAvatarViewModel::cropRequested);
        TestAsync::run(avatars.pickedFromGalleryAsync(picked));
        QCOMPARE(cropRequested.count(), 1);
        const QString copy = cropRequested.first().first().toString();
        QCOMPARE(QImage(copy).size(), QSize(2048, 1365));
        // The app works on a copy, so the user's own file must still be there.
        QVERIFY(QFile::exists(picked));
        QString cropped;
        {
            AvatarCropViewModel crop;
            // As owner of its source, the crop deletes the copy. The check after this block comes
            // when the crop itself is gone.
            crop.setOwnsSource(true);
            crop.setSource(copy);
            // The picture loads in the background, so the viewport is set and the crop finished
            // after it is ready.
            QTRY_COMPARE(crop.status(), AvatarCropViewModel::Status::Ready);
            crop.setViewportSide(400);
            // The spy is made before `finish`, so a signal sent early is not missed.
            QSignalSpy done(&crop, &AvatarCropViewModel::cropped);
            crop.finish();
            QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30'000);
            cropped = done.first().first().toString();
        }
        QVERIFY(!QFile::exists(copy));
        QStringList notices;
        connect(&avatars, &OwnAvatarViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        TestAsync::run(avatars.uploadCroppedAsync(cropped));
        QCOMPARE(notices, QStringList{QStringLiteral("Profile updated.")});
        // The upload takes over the cropped file and deletes it afterwards, leaving neither of the
        // temporary pictures behind.
        QVERIFY(!QFile::exists(cropped));
        QVERIFY(avatars.hasOwnAvatar());
        const std::optional<ContactInfo> stored = TestAsync::run(shell.chat()->lookupUser(uin));
        // The account on the server now has a reference to the picture, so other devices can find
        // it.
        QVERIFY(stored && stored->avatarRef && !stored->avatarRef->isEmpty());

        // Removal clears it again.
        notices.clear();
        TestAsync::run(avatars.removeAsync());
        QCOMPARE(notices, QStringList{QStringLiteral("Profile updated.")});
        QVERIFY(!avatars.hasOwnAvatar());
    }

    void aFailedUploadStillDeletesTheCroppedFile()
    {
        // No chat is set, so the upload has nobody to send to and must fail.
        OwnAvatarViewModel avatars;
        QTemporaryDir files;
        const QString cropped = files.filePath(QStringLiteral("avatar-1.png"));
        QVERIFY(QImage(300, 300, QImage::Format_RGB32).save(cropped));
        QStringList notices;
        connect(&avatars, &OwnAvatarViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        TestAsync::run(avatars.uploadCroppedAsync(cropped));
        QCOMPARE(notices.size(), 1);
        // The reason may be worded freely, but a failed upload must not be told as a success.
        QVERIFY(notices.first() != QStringLiteral("Profile updated."));
        QVERIFY(!QFile::exists(cropped));
    }

    void aCancelledCropUploadsNothing()
    {
        AppShellViewModel &shell = _world->signedInShell();
        // Setting an avatar is a profile update, so an unchanged number of these requests shows
        // that nothing was sent.
        const int uploads = _world->network().server().frameCount(RequestType::updateProfile);
        OwnAvatarViewModel avatars;
        avatars.setChat(shell.chatHandle());
        QTemporaryDir files;
        const QString picked = files.filePath(QStringLiteral("photo.png"));
        QVERIFY(QImage(500, 500, QImage::Format_RGB32).save(picked));
        QSignalSpy cropRequested(&avatars, &OwnAvatarViewModel::cropRequested);
        TestAsync::run(avatars.pickedFromGalleryAsync(picked));
        const QString copy = cropRequested.first().first().toString();
        {
            // The crop goes out of scope without `finish`, as when the user leaves the page. It
            // still owns the copy and has to delete it then.
            AvatarCropViewModel crop;
            crop.setOwnsSource(true);
            crop.setSource(copy);
            QTRY_COMPARE(crop.status(), AvatarCropViewModel::Status::Ready);
        }
        QVERIFY(!QFile::exists(copy));
        // An upload started by mistake gets time to reach the server before its requests are
        // counted again.
        ShellFixture::settle();
        QCOMPARE(_world->network().server().frameCount(RequestType::updateProfile), uploads);
        QVERIFY(!avatars.hasOwnAvatar());
    }

    void takingAPhotoWithoutACameraIsTold()
    {
        OwnAvatarViewModel avatars;
        // The check is replaced, so the result does not depend on whether the machine has a
        // camera.
        avatars.setCameraCheck([] { return false; });
        QStringList notices;
        connect(&avatars, &OwnAvatarViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        avatars.takePhoto();
        QCOMPARE(notices, QStringList{QStringLiteral("No camera found.")});
    }

    void takingAPhotoWithACameraOpensTheCameraPage()
    {
        OwnAvatarViewModel avatars;
        avatars.setCameraCheck([] { return true; });
        // Opening the camera is left to the page: the view model just asks for it with a signal
        // and says nothing to the user.
        QSignalSpy camera(&avatars, &OwnAvatarViewModel::cameraRequested);
        QSignalSpy notices(&avatars, &OwnAvatarViewModel::notice);
        avatars.takePhoto();
        QCOMPARE(camera.count(), 1);
        QCOMPARE(notices.count(), 0);
    }

    void bytesAreFormatted_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 B";
        // Units step at 1024, so 1023 stays in bytes. Below 10 a unit shows one decimal (1536 /
        // 1024 = 1.5), from 10 on none (10240 / 1024 = 10). GB is the largest unit, so 2048 GB
        // stays as it is.
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("10240") << qint64(10240) << "10 KB";
        // The first factor is a `qint64`, so the product is worked out in 64 bits; as `int` it
        // would overflow, being above 2147483647.
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5.0 GB";
        QTest::newRow("2048 GB") << qint64(2048) * 1024 * 1024 * 1024 << "2048 GB";
    }
    void bytesAreFormatted()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(DataAndStorageViewModel::formatBytes(count), text);
    }

    void installProgressIsWholePerCent_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("percent");
        // 12.5 is rounded up to 13, not cut to 12. Fractions outside 0 to 1 are held at the ends:
        // 1.7 gives 100 and -0.2 gives 0.
        QTest::newRow("0.125") << 0.125 << 13;
        QTest::newRow("above one") << 1.7 << 100;
        QTest::newRow("below zero") << -0.2 << 0;
        QTest::newRow("0.75") << 0.75 << 75;
    }
    void installProgressIsWholePerCent()
    {
        QFETCH(double, fraction);
        QFETCH(int, percent);
        QCOMPARE(DataAndStorageViewModel::percent(fraction), percent);
    }

    void installFailuresAreNamed_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        // The code is looked for inside the failure text, so a prefix, as here, or details behind
        // it, as in the next row, do not hide it. Text without a known code gets the general
        // sentence.
        QTest::newRow("download") << "TranscriptionException: transcription_model_download_failed" << "Could not download the speech model.";
        QTest::newRow("extract with details") << "transcription_model_extract_failed: disk full" << "Could not unpack the speech model. Check free storage and try again.";
        QTest::newRow("invalid") << "transcription_model_invalid" << "Downloaded speech model is invalid.";
        QTest::newRow("moonshine") << "moonshine_model_invalid" << "Downloaded speech model is invalid.";
        QTest::newRow("other") << "socket closed" << "Could not install the speech model.";
    }
    void installFailuresAreNamed()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        QCOMPARE(DataAndStorageViewModel::describeInstallError(failure), text);
    }

    void theDataSwitchesAreStoredAndSurviveAReload()
    {
        {
            DataAndStorageViewModel page;
            TestAsync::run(page.loadAsync(true));
            QVERIFY(page.linkPreviewsEnabled());
            // Link previews start switched on, so switching them off is what can be told apart
            // from a default after the reload.
            page.setLinkPreviewsEnabled(false);
            QTRY_VERIFY(!page.linkPreviewsEnabled());
            QCOMPARE(page.cacheSizeText(), QStringLiteral("0 B"));
            QCOMPARE(page.cacheFileCount(), 0);
        }
        // Makes the store forget what it holds in memory, so the second page can know the
        // switched-off value from the file alone.
        DataAndStorageSettingsStore::instance().resetForTesting();
        DataAndStorageViewModel reopened;
        TestAsync::run(reopened.loadAsync(true));
        QVERIFY(!reopened.linkPreviewsEnabled());
        // The other switch keeps its default: saving one must not turn off its neighbour.
        QVERIFY(reopened.autoDownloadPhotos());
    }

    void aFailedDataSwitchWriteIsTold()
    {
        // A folder with the file's name blocks the write, as in the notification test above.
        QVERIFY(QDir(_world->dataRoot()).mkpath(QStringLiteral("data-and-storage-settings.json/x")));
        DataAndStorageViewModel page;
        QStringList notices;
        connect(&page, &DataAndStorageViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        page.setAutoDownloadPhotos(false);
        QTRY_COMPARE(notices.size(), 1);
        // The switch keeps its new position although it could not be saved.
        QVERIFY(!page.autoDownloadPhotos());
    }

    void resettingTheCountersTellsIt()
    {
        // Counted before the page exists, and no `loadAsync` is called: the page reads the usage
        // straight from the store. 1536 bytes are 1.5 KB.
        TestAsync::run(MediaUsageStore::instance().recordUploadedBytes(1536));
        DataAndStorageViewModel page;
        QCOMPARE(page.uploadedText(), QStringLiteral("1.5 KB"));
        QStringList notices;
        connect(&page, &DataAndStorageViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        TestAsync::run(page.resetUsageAsync());
        QCOMPARE(page.uploadedText(), QStringLiteral("0 B"));
        QCOMPARE(notices, QStringList{QStringLiteral("Network usage statistics reset.")});
    }

    void theSettingsPagesShow_data() { ScreenshotRows::add(); }
    void theSettingsPagesShow()
    {
        // The row's look is applied before the shell and the window are made, so the first picture
        // already has it.
        ScreenshotRows::apply();
        AppShellViewModel &shell = _world->signedInShell();
        PageWindow window;
        QQuickItem *page = _pushSettings(window, shell);
        QVERIFY(page);
        _waitForLookups(*page->property("model").value<SettingsViewModel *>());
        // The version is spelled out in full here, so raising it means changing this line too.
        QCOMPARE(window.item(QStringLiteral("versionFooter"))->property("text").toString(), QStringLiteral("talvo v0.2.0+104"));
        window.shoot(QStringLiteral("settings"));
        window.click(QStringLiteral("languageRow"));
        window.shoot(QStringLiteral("settings-language"));
        QObject *dialog = window.window()->findChild<QObject *>(QStringLiteral("languageDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(dialog, "close");
        // The dialog has to be gone before the next click, or it would still cover the rows.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        window.click(QStringLiteral("logOutRow"));
        QObject *logOut = window.window()->findChild<QObject *>(QStringLiteral("logOutDialog"));
        QTRY_VERIFY(logOut->property("opened").toBool());
        window.shoot(QStringLiteral("settings-logout"));
        // Cancelled, as the remaining pages need the account to stay signed in.
        window.click(QStringLiteral("logOutCancel"));
        QTRY_VERIFY(!logOut->property("visible").toBool());
        window.click(QStringLiteral("notificationsRow"));
        QTRY_VERIFY(window.item(QStringLiteral("notificationSettingsScreen")));
        window.shoot(QStringLiteral("settings-notifications"));
        // Pressed after the picture is taken, so the picture shows the page as it opened.
        window.click(QStringLiteral("resetNotifications"));
        window.click(QStringLiteral("back_notificationSettingsScreen"));
        QTRY_COMPARE(window.depth(), 1);
        window.click(QStringLiteral("debugRow"));
        QTRY_VERIFY(window.item(QStringLiteral("debugSettingsScreen")));
        window.click(QStringLiteral("forceRelay"));
        // Waits for the store and not for the switch on the page, so the click is known to have
        // reached the preference. `cleanup` resets it.
        QTRY_VERIFY(CallDebugPreferencesStore::instance().current().forceRelay);
        window.shoot(QStringLiteral("settings-debug"));
        window.click(QStringLiteral("back_debugSettingsScreen"));
        QTRY_COMPARE(window.depth(), 1);
        window.click(QStringLiteral("profileAvatar"));
        QObject *sheet = window.window()->findChild<QObject *>(QStringLiteral("ownAvatarSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        window.shoot(QStringLiteral("settings-avatar-sheet"));
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        window.click(QStringLiteral("dataRow"));
        QTRY_VERIFY(window.item(QStringLiteral("dataAndStorageSettingsScreen")));
        auto *data = window.item(QStringLiteral("dataAndStorageSettingsScreen"))->property("model").value<DataAndStorageViewModel *>();
        // The sizes are worked out in the background; a picture taken earlier could show the page
        // still loading.
        QTRY_VERIFY_WITH_TIMEOUT(!data->loading(), 30'000);
        window.shoot(QStringLiteral("settings-data"));
        window.click(QStringLiteral("back_dataAndStorageSettingsScreen"));
        QTRY_COMPARE(window.depth(), 1);
        window.click(QStringLiteral("profileHeader"));
        QTRY_VERIFY(window.item(QStringLiteral("profileEditorScreen")));
        // The editor lies on top of the settings page, so the stack holds two. It is the last
        // page, and the window closes with it still open.
        QCOMPARE(window.depth(), 2);
        window.shoot(QStringLiteral("settings-profile"));
    }
};

TALVO_TEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
