#include "InstanceHost.h"
#include "RoadSteps.h"

#include "server/DevServer.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using devserver::DevServer;
using RoadSteps::stepTimeoutMs;

namespace {

const HostTarget shell{QStringLiteral("appShell")};

} // namespace

// One program instance in its own process against the development server: an account's end as the
// person asks for it (logging out, deleting the account) or as the server brings it (its state
// lost), each swapping the window's views, and the composer's file dialogs opening and closing.
// Each road ends with the program still running and no QML warning.
class TestAccountRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServer> _server;
    std::unique_ptr<InstanceHost> _a;

    // The Settings tab of the home screen.
    static bool openSettings(InstanceHost &host)
    {
        HostAnswer shown = host.click(QStringLiteral("homeTab4"));
        if (shown.ok) {
            shown = host.waitFor({QStringLiteral("settingsScreen"), QString()}, QStringLiteral("visible"), true, stepTimeoutMs);
        }
        if (!shown.ok) {
            qWarning().noquote() << shown.error;
        }
        return shown.ok;
    }

    // Back on onboarding with no reason to give, open for a new account.
    static bool onPlainOnboarding(InstanceHost &host)
    {
        HostAnswer reached = host.waitFor(shell, QStringLiteral("view"), QStringLiteral("Onboarding"), stepTimeoutMs);
        if (reached.ok) {
            reached = host.waitFor(shell, QStringLiteral("entryReason"), QStringLiteral("None"), stepTimeoutMs);
        }
        if (reached.ok) {
            reached = host.waitFor({QStringLiteral("onboardingScreen")}, QStringLiteral("view"), QStringLiteral("Open"), stepTimeoutMs);
        }
        if (!reached.ok) {
            qWarning().noquote() << reached.error;
        }
        return reached.ok;
    }

    // Chooses the item of the composer's attach menu, once the menu has opened.
    static HostAnswer chooseAttachment(InstanceHost &host, const QString &menuItem)
    {
        HostAnswer step = host.click(QStringLiteral("attachButton"));
        if (step.ok) {
            step = host.waitFor({QStringLiteral("attachMenu"), QString()}, QStringLiteral("opened"), true, stepTimeoutMs);
        }
        return step.ok ? host.click(menuItem) : step;
    }

    // Opens the picker from the composer's attach menu, checks that its dialog shows, and closes it.
    static bool pickerOpensAndCloses(InstanceHost &host, const QString &menuItem, const QString &picker)
    {
        const HostTarget dialog{picker, QString()};
        HostAnswer step = chooseAttachment(host, menuItem);
        if (step.ok) {
            step = host.waitFor(dialog, QStringLiteral("shown"), true, stepTimeoutMs);
        }
        if (step.ok) {
            step = host.invoke({picker, QStringLiteral("dialog")}, QStringLiteral("reject"));
        }
        if (step.ok) {
            step = host.waitFor(dialog, QStringLiteral("shown"), false, stepTimeoutMs);
        }
        if (!step.ok) {
            qWarning().noquote() << step.error;
        }
        return step.ok;
    }

    // The composer of the account's Saved Messages.
    static bool openSavedMessages(InstanceHost &host)
    {
        HostAnswer step = openSettings(host) ? host.click(QStringLiteral("savedMessagesRow")) : HostAnswer{};
        if (step.ok) {
            step = host.waitFor({QStringLiteral("attachButton"), QString()}, QStringLiteral("enabled"), true, stepTimeoutMs);
        }
        // The stack takes no clicks until the page's push has finished sliding it in.
        if (step.ok) {
            step = host.waitFor({QStringLiteral("rootStack"), QString()}, QStringLiteral("busy"), false, stepTimeoutMs);
        }
        if (!step.ok) {
            qWarning().noquote() << step.error;
        }
        return step.ok;
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<DevServer>();
        QVERIFY2(_server->listen(), qPrintable(_server->errorString()));
        _a = std::make_unique<InstanceHost>(QStringLiteral("A"));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << _a->output();
        }
        _a.reset();
        _server.reset();
    }

    void loggingOutLeadsToOnboardingAndANewAccount()
    {
        QVERIFY2(_a->start(_server->endpoint().host, _server->port()), qPrintable(_a->error()));
        const QString first = RoadSteps::onboard(*_a, stepTimeoutMs);
        QVERIFY(!first.isEmpty());
        QVERIFY(openSettings(*_a));
        HOST_OK(asked, _a->click(QStringLiteral("logOutRow")));
        HOST_OK(
            dialog,
            _a->waitFor({QStringLiteral("logOutDialog"), QString()}, QStringLiteral("opened"), true, stepTimeoutMs));
        HOST_OK(loggedOut, _a->click(QStringLiteral("logOutConfirm")));
        QVERIFY(onPlainOnboarding(*_a));

        const QString second = RoadSteps::onboard(*_a, stepTimeoutMs);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        QCOMPARE(_a->quit(), 0);
    }

    void deletingTheAccountLeadsToOnboarding()
    {
        QVERIFY2(_a->start(_server->endpoint().host, _server->port()), qPrintable(_a->error()));
        const QString uin = RoadSteps::onboard(*_a, stepTimeoutMs);
        QVERIFY(!uin.isEmpty());
        QVERIFY(openSettings(*_a));
        HOST_OK(asked, _a->click(QStringLiteral("deleteAccountRow")));
        HOST_OK(dialog, _a->waitFor({QStringLiteral("oblivionDialog"), QString()}, QStringLiteral("opened"), true, stepTimeoutMs));
        HOST_OK(typed, _a->set({QStringLiteral("oblivionField"), QString()}, QStringLiteral("text"), QStringLiteral("DELETE")));
        HOST_OK(confirmed, _a->click(QStringLiteral("oblivionConfirm")));
        QVERIFY(onPlainOnboarding(*_a));
        QVERIFY(!_server->store().accounts().uins().contains(uin.toLongLong()));
        QCOMPARE(_a->quit(), 0);
    }

    // It ends over an open conversation, which goes with it.
    void aSessionTheServerLostShowsAsEndedAndANewAccountFollows()
    {
        QVERIFY2(_a->start(_server->endpoint().host, _server->port()), qPrintable(_a->error()));
        const QString first = RoadSteps::onboard(*_a, stepTimeoutMs);
        QVERIFY(!first.isEmpty());
        QVERIFY(openSavedMessages(*_a));
        const HostTarget stack{QStringLiteral("rootStack"), QString()};
        HOST_OK(pageShown, _a->waitFor(stack, QStringLiteral("depth"), 2, stepTimeoutMs));

        // The server starts again on the same port with nothing of what it knew.
        const quint16 port = _server->port();
        _server.reset();
        _server = std::make_unique<DevServer>();
        QVERIFY2(_server->listen(QHostAddress::LocalHost, port), qPrintable(_server->errorString()));

        HOST_OK(ended, _a->waitFor(shell, QStringLiteral("entryReason"), QStringLiteral("SessionLost"), stepTimeoutMs));
        HOST_OK(onboarding, _a->waitFor(shell, QStringLiteral("view"), QStringLiteral("Onboarding"), stepTimeoutMs));
        HOST_OK(shown, _a->waitFor({QStringLiteral("onboardingSessionLostView"), QString()}, QStringLiteral("visible"), true,
                                   stepTimeoutMs));
        HOST_OK(pageGone, _a->waitFor(stack, QStringLiteral("depth"), 1, stepTimeoutMs));

        HOST_OK(create, _a->waitFor({QStringLiteral("onboardingSessionLostAction"), QString()}, QStringLiteral("enabled"), true,
                                    stepTimeoutMs));
        // Onboarding's views take no clicks while one fades into the next.
        HOST_OK(settled, _a->waitFor({QStringLiteral("onboardingViews"), QString()}, QStringLiteral("busy"), false, stepTimeoutMs));
        HOST_OK(created, _a->click(QStringLiteral("onboardingSessionLostAction")));
        HOST_OK(home, _a->waitFor(shell, QStringLiteral("view"), QStringLiteral("Home"), stepTimeoutMs));
        HOST_OK(second, _a->get({QStringLiteral("appShell"), QStringLiteral("viewModel.chat")}, QStringLiteral("uin")));
        QCOMPARE(_server->store().accounts().uins(), QList<qint64>{second.value.toString().toLongLong()});
        QCOMPARE(_a->quit(), 0);
    }

    void theComposersFileDialogsOpenAndClose()
    {
        QVERIFY2(_a->start(_server->endpoint().host, _server->port()), qPrintable(_a->error()));
        QVERIFY(!RoadSteps::onboard(*_a, stepTimeoutMs).isEmpty());
        QVERIFY(openSavedMessages(*_a));
        QVERIFY(pickerOpensAndCloses(*_a, QStringLiteral("attachMedia"), QStringLiteral("mediaPicker")));
        QVERIFY(pickerOpensAndCloses(*_a, QStringLiteral("attachSendAsFile"), QStringLiteral("sendAsFilePicker")));
        QCOMPARE(_a->quit(), 0);
    }

    // Without the folder model Qt's own file dialog needs (and no native one offscreen), the
    // composer's dialogs say they cannot open, and the program goes on.
    void withoutTheFolderModelTheComposerSaysItsDialogsCannotOpen()
    {
        _a->hideQmlModule(QStringLiteral("Qt.labs.folderlistmodel"));
        QVERIFY2(_a->start(_server->endpoint().host, _server->port()), qPrintable(_a->error()));
        QVERIFY(!RoadSteps::onboard(*_a, stepTimeoutMs).isEmpty());
        QVERIFY(openSavedMessages(*_a));
        for (const auto &[menuItem, picker] : {std::pair{QStringLiteral("attachMedia"), QStringLiteral("mediaPicker")},
                                               std::pair{QStringLiteral("attachSendAsFile"), QStringLiteral("sendAsFilePicker")}}) {
            HOST_OK(chosen, chooseAttachment(*_a, menuItem));
            // The picker's own notice, which keeps its text once it has faded.
            HOST_OK(said, _a->waitFor({picker, QStringLiteral("filePickerNotice")}, QStringLiteral("text"),
                                      QStringLiteral("This cannot open: a part of the program is missing on this computer."),
                                      stepTimeoutMs));
            HOST_OK(closed, _a->get({picker, QString()}, QStringLiteral("shown")));
            QCOMPARE(closed.value, QJsonValue(false));
        }
        HOST_OK(stillHome, _a->get(shell, QStringLiteral("view")));
        QCOMPARE(stillHome.value.toString(), QStringLiteral("Home"));
        QCOMPARE(_a->quit(), 0);
    }
};

TALVO_TEST_MAIN(TestAccountRoad)
#include "tst_account_road.moc"
