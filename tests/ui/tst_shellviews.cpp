/*
 * Drives the whole application window through the end of an account and checks what the shell
 * shows next. Each test saves an account in a fresh world, loads the QML application on its home
 * screen, ends the account in its own way, then waits until the home screen is destroyed and
 * onboarding has taken its place. The window and the shell are borrowed from the QML engine, so
 * their pointers are good only between _openHome() and cleanup(). Where a test goes on to make a
 * new account, it proves that the next home screen holds the new chat handle.
 */
#include "OnboardingWorld.h"
#include "protocol/DeviceRequests.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/onboarding/AccountViews.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/ViewRegistry.h"

#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using View = AppShellViewModel::View;

// The program's window as it swaps the shell's views when an account ends: by logging out, by
// deleting the account, or by the server. The view that goes takes its bindings with it, and the
// next account's home screen binds to its own service.
class TestShellViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnboardingWorld> _world;
    // Declared after the world, so it is destroyed before it by default too; cleanup() keeps the
    // same order by hand.
    std::unique_ptr<QQmlApplicationEngine> _engine;
    // This and the shell below belong to the engine's root object and would dangle once the engine
    // is reset.
    QQuickWindow *_window = nullptr;
    AppShellViewModel *_shell = nullptr;

    // The window on the home screen of the saved account.
    bool _openHome()
    {
        _engine = std::make_unique<QQmlApplicationEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
        _engine->load(QUrl(QStringLiteral("qrc:/Talvo/TalvoApp.qml")));
        // A QML file that can't be loaded leaves no root object, so a broken application file ends
        // here.
        if (_engine->rootObjects().size() != 1) {
            return false;
        }
        _window = qobject_cast<QQuickWindow *>(_engine->rootObjects().first());
        // The search is by type among the window's descendants, so the shell has to sit somewhere
        // under the window.
        _shell = _window ? _window->findChild<AppShellViewModel *>() : nullptr;
        // The shell's view value and the item on screen are separate things, so both are awaited
        // before a test touches the home screen.
        return _shell && QTest::qWaitForWindowExposed(_window) &&
               QTest::qWaitFor([this] { return _shell->view() == View::Home && _item("homeScreen"); }, 30'000);
    }
    QQuickItem *_item(const QString &name) const { return QmlTestSupport::findItem(_window, name); }
    // Onboarding, once it is ready for a new account (or says the session ended).
    OnboardingViewModel *_onboarding(OnboardingViewModel::View view)
    {
        // The polling lambda assigns the item as it tests it, so a wait that succeeds leaves this
        // pointer set.
        QQuickItem *screen = nullptr;
        if (!QTest::qWaitFor([&] { return (screen = _item(QStringLiteral("onboardingScreen"))); }, 30'000)) {
            return nullptr;
        }
        auto *model = screen->property("model").value<OnboardingViewModel *>();
        // Null means either that the screen has no such model or that the model never reached the
        // view in time; callers check for it.
        return model && QTest::qWaitFor([&] { return model->view() == view; }, 30'000) ? model : nullptr;
    }
    // A new account made on onboarding reaches a home screen bound to its own service.
    bool _newAccountReachesHome(OnboardingViewModel &onboarding)
    {
        // Taken before the account is made, so the end of the method can tell the new identity
        // from the old one. It is empty when the shell holds no handle.
        const QString before = _shell->chatHandle() ? _shell->chatHandle()->uin() : QString();
        onboarding.createAccount();
        QQuickItem *home = nullptr;
        if (!QTest::qWaitFor([&] { return _shell->view() == View::Home && (home = _item(QStringLiteral("homeScreen"))); }, 30'000)) {
            return false;
        }
        // The pointer comparison ties the screen to the shell's current handle, and the uin then
        // rules out that this is still the earlier account.
        return home->property("chat").value<QObject *>() == _shell->chatHandle() && _shell->chatHandle()->uin() != before;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first Qt Quick Controls type is loaded, so it is
        // set once, ahead of any engine.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registerAccountViews();
    }
    void init()
    {
        // Comes before the world and the window are made, so that warnings raised while they load
        // fall under it.
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<OnboardingWorld>();
    }
    void cleanup()
    {
        _window = nullptr;
        _shell = nullptr;
        // Destroys the window and its QML objects while the world they ran against still stands.
        _engine.reset();
        _world.reset();
    }

    void loggingOutSwapsTheHomeScreenForOnboarding()
    {
        _world->savedAccount();
        QVERIFY(_openHome());
        // A QPointer turns null when its item is destroyed, so the later wait proves that the
        // screen is gone and not just hidden.
        QPointer<QQuickItem> home = _item(QStringLiteral("homeScreen"));
        QCOMPARE(home->property("chat").value<QObject *>(), _shell->chatHandle());

        // The coroutine runs to its end here, so the view can be compared at once; the old screen
        // may be destroyed a little later and is polled for.
        TestAsync::run(_shell->logOutAsync());
        QCOMPARE(_shell->view(), View::Onboarding);
        QTRY_VERIFY(!home);
        OnboardingViewModel *onboarding = _onboarding(OnboardingViewModel::View::Open);
        QVERIFY(onboarding);

        // The shell announcing a change that leaves onboarding's own values alone keeps its screen,
        // and with it what the person typed and the account being made.
        const QPointer<OnboardingViewModel> kept = onboarding;
        Q_EMIT _shell->changed();
        // Carries out pending deleteLater() calls now. If the signal had replaced the screen, kept
        // would be null on the next line and not at some later moment.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(kept);
        QCOMPARE(_item(QStringLiteral("onboardingScreen"))->property("model").value<OnboardingViewModel *>(), onboarding);
        QVERIFY(_newAccountReachesHome(*onboarding));
    }

    void deletingTheAccountSwapsTheHomeScreenForOnboarding()
    {
        _world->savedAccount();
        QVERIFY(_openHome());
        QPointer<QQuickItem> home = _item(QStringLiteral("homeScreen"));

        TestAsync::run(_shell->executeOblivion());
        QCOMPARE(_shell->view(), View::Onboarding);
        QTRY_VERIFY(!home);
        // No reason is left behind here, whereas a session ended by the server leaves SessionLost.
        QCOMPARE(_shell->entryReason(), AppShellViewModel::EntryReason::None);
        QVERIFY(_onboarding(OnboardingViewModel::View::Open));
    }

    // Over a page of the session, too: the page goes with it.
    void aSessionTheServerEndsShowsTheSessionEndedView()
    {
        const AccountSession saved = _world->savedAccount();
        // A second device on the same account, which later revokes the first one.
        const AuthenticatedClientSession other = _world->network().linkDevice(saved, QStringLiteral("Laptop"));
        QVERIFY(_openHome());
        QPointer<QQuickItem> home = _item(QStringLiteral("homeScreen"));
        // The directory and the page in it are deleted when the test returns, so the registered
        // view must not outlast it.
        QTemporaryDir pages;
        QFile page(pages.filePath(QStringLiteral("SessionPage.qml")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("import QtQuick\nRectangle { objectName: \"sessionPage\"; color: \"white\" }\n");
        page.close();
        ViewRegistry::instance().registerView(QStringLiteral("SessionPage"), QUrl::fromLocalFile(page.fileName()));
        // Runs on the early return of a failed check as well, so later tests don't find the name
        // pointing to a deleted file.
        const auto unregister = qScopeGuard([] { ViewRegistry::instance().registerView(QStringLiteral("SessionPage"), {}); });
        QVERIFY(AppNavigator::instance().open(QStringLiteral("SessionPage")));
        QQuickItem *stack = _item(QStringLiteral("rootStack"));
        // The depth counts the bottom page too: 1 with nothing on top, 2 once the session page is
        // open.
        QTRY_COMPARE(stack->property("depth").toInt(), 2);

        // The revocation is sent by the other device, so the shell learns of it in its own time
        // and its view is polled for.
        QVERIFY(TestAsync::run(DeviceRequests(*other.initialClient).revokeDevice(saved.deviceId)));
        QTRY_COMPARE_WITH_TIMEOUT(_shell->view(), View::Onboarding, 30'000);
        QCOMPARE(_shell->entryReason(), AppShellViewModel::EntryReason::SessionLost);
        QTRY_VERIFY(!home);
        OnboardingViewModel *onboarding = _onboarding(OnboardingViewModel::View::SessionLost);
        QVERIFY(onboarding);
        QTRY_VERIFY(_item(QStringLiteral("onboardingSessionLostView")) && _item(QStringLiteral("onboardingSessionLostView"))->isVisible());
        // The stack itself lives through the swap, so the pointer taken earlier still serves; a
        // depth of 1 means that the session page was popped.
        QCOMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(!_item(QStringLiteral("sessionPage")));
        QVERIFY(_newAccountReachesHome(*onboarding));
        // Ends the second device's session while the world is still there; cleanup() takes the
        // world away afterwards.
        TestAsync::run(other.initialClient->close());
    }
};

TALVO_TEST_MAIN(TestShellViews)
#include "tst_shellviews.moc"
