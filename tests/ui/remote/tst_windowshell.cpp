/*
 * Drives RemoteDesktopWindowShellViewModel both directly and through a QML window, from start-up
 * through loading, failure, retry and the viewer to the exit. Each test gets a fresh ShellFixture;
 * a test that needs a login calls _account() before it starts the shell, because the conversation
 * id passed to the shell comes from there. Start-up is asynchronous, so tests wait for a view, a
 * held request or a busy host before they check more. Whether a request was really placed or hung
 * up is read from the server's call store, not from the shell's own word. The fixture's fake clock
 * moves only when a test advances it.
 */
#include "account/SessionStore.h"
#include "chat/ChatService.h"
#include "db/LocalDatabase.h"
#include "db/LocalDatabaseOpener.h"
#include "protocol/DeviceRequests.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "ShellFixture.h"
#include "support/ChatTestDevice.h"
#include "support/FakeChatEngines.h"
#include "support/LogCapture.h"
#include "support/QmlTestSupport.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/remote/RemoteDesktopWindowShellViewModel.h"
#include "ui/remote/RemoteViews.h"
#include "ui/theme/ThemeNotifier.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using View = RemoteDesktopWindowShellViewModel::View;

// A viewer window's shell in this process, standing on the shell fixture (fake call engines): the
// account's saved login, the development server, and a host account that the window asks.
namespace {

// A file that can't be opened reads as empty, just like a file with no content. A test that
// compares two reads should therefore first check that one of them isn't empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds every start-call request the server gets until released.
class HeldStartCall
{
public:
    // The script captures this object's address, so the object must stay where it is until the
    // destructor clears the scripts. It must also go before the server does: tests keep it as a
    // local, while the fixture lives on until cleanup().
    explicit HeldStartCall(devserver::DevServer &server) : _server(server)
    {
        // The handler only stores the request and sends no reply, which leaves the shell waiting.
        // There is room for one frame: a second start-call would replace the first, and release()
        // would answer just the later one.
        server.script(RequestType::startCall, [this](devserver::ServerConnection &connection, const ProtocolFrame &frame) {
            _connection = &connection;
            _frame = frame;
        });
    }
    ~HeldStartCall() { _server.clearScripts(); }

    bool held() const { return _frame.has_value(); }
    // Needs held() to be true, since both the connection and the frame are dereferenced. The
    // connection is borrowed from the server and must still exist.
    void release()
    {
        // The scripts go first, so that the stored frame gets the server's ordinary handling and
        // later start-call requests are no longer caught.
        _server.clearScripts();
        _server.serveUnscripted(*_connection, *_frame);
    }

private:
    devserver::DevServer &_server;
    devserver::ServerConnection *_connection = nullptr;
    std::optional<ProtocolFrame> _frame;
};

// A viewer window as the start-up makes one: the shell is the whole content, given the arguments.
std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine &engine, const QVariantMap &arguments)
{
    // The engine must outlive the returned window, so callers declare the engine first and the
    // window is destroyed before it.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Talvo\n"
                      "import Talvo.Remote\n"
                      "ApplicationWindow { width: 720; height: 460; visible: true\n"
                      "property var shellArguments: ({})\n"
                      "color: AppTheme.colors.screenBackground\n"
                      "Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                      "RemoteDesktopWindowShell { anchors.fill: parent; arguments: shellArguments }\n}",
                      QUrl(QStringLiteral("qrc:/test/ViewerWindow.qml")));
    // Initial properties are set before creation completes, so the shell already has its arguments
    // when its completion handlers run. Setting the property afterwards would let it start with
    // the empty map from the QML text.
    auto *object = component.createWithInitialProperties({{QStringLiteral("shellArguments"), arguments}});
    if (!object) {
        // Ends the process with the QML error text, so callers never have to deal with a null
        // window.
        qFatal("%s", qPrintable(component.errorString()));
    }
    return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(object));
}

// A missing item gives a text such as "<no windowShellError>", so a failed comparison names the
// item instead of showing an empty string.
QString textOf(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = QmlTestSupport::findItem(window, name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

// isVisible() also takes the parents into account, so an item inside a hidden view isn't shown. An
// item that doesn't exist counts as not shown either.
bool shown(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = QmlTestSupport::findItem(window, name);
    return item && item->isVisible();
}

} // namespace

class TestWindowShell : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> _world;
    // Null until _account() has run; _hostUin(), _hostRinging() and _holdPendingSession() all
    // dereference it.
    std::unique_ptr<ChatTestDevice> _host;
    std::unique_ptr<RemoteDesktopWindowShellViewModel> _shell;
    AccountSession _saved;
    // cleanup() doesn't reset this or the saved session, so a test that skips _account() may pass
    // on an id from an earlier test. Those tests expect the missing-login failure whatever the id
    // is.
    qint64 _conversation = 0;

    // The window's account with its saved login, and a host it has a private conversation with.
    void _account()
    {
        _saved = _world->savedAccount(QStringLiteral("Viewer"));
        ChatTestNetwork &network = _world->network();
        _host = network.startedChatDevice(network.createAccount(QStringLiteral("Host")));
        _conversation = TestAsync::run(_host->chat().startPm(_saved.uin.toLongLong())).conversationId;
    }
    qint64 _hostUin() const { return _host->uin().toLongLong(); }
    // Asks the server's store and not the host device, so it turns true once the server has taken
    // the call request and false again once the call is hung up.
    bool _hostRinging() { return _world->network().server().store().calls().isBusy(_hostUin()); }

    // Returns while the start-up is still running. Callers go on with _waitForView(), a held
    // request or the lock retries.
    RemoteDesktopWindowShellViewModel &_start()
    {
        _shell = std::make_unique<RemoteDesktopWindowShellViewModel>();
        _shell->setViewerArguments({_conversation, QStringLiteral("Host"), std::nullopt, std::nullopt});
        _shell->start();
        return *_shell;
    }
    bool _waitForView(View view)
    {
        // Runs the event loop for up to 30 seconds of real time. On a timeout the warning gives
        // the view reached and the error text, which the caller's plain QVERIFY on the returned
        // bool couldn't show.
        const bool reached = QTest::qWaitFor([&] { return _shell->view() == view; }, 30'000);
        if (!reached) {
            qWarning("view is %d, not %d (%s)", int(_shell->view()), int(view), qPrintable(_shell->errorText()));
        }
        return reached;
    }
    // The window's remote desktop engine (a fake) holds the pending session of its request, as the
    // real one does once the request is placed.
    void _holdPendingSession()
    {
        const auto factory = std::dynamic_pointer_cast<const FakeChatEngineFactory>(ShellDependencies::current().chat.engines);
        // The fake logs one line for each request, with the call id after the first space. This
        // works only once the shell has placed its request, so callers wait for _hostRinging()
        // first.
        const QStringList requests =
            factory->log->entries.filter(QRegularExpression(QStringLiteral("^beginOutgoingRequest ")));
        // A failed check leaves only this helper, not the calling test; the return also keeps
        // first() below from running on an empty list.
        QCOMPARE(requests.size(), 1);
        RdSessionSnapshot pending;
        // Takes everything after the first space: "beginOutgoingRequest abc" gives "abc". The
        // published session must carry the id of the request the shell really made.
        pending.callId = requests.first().section(u' ', 1);
        pending.peerName = QStringLiteral("Host");
        pending.peerUin = _hostUin();
        factory->remoteDesktopEngine->publish(pending);
    }
    QString _loginPath() { return QDir(_world->dataRoot()).filePath(QStringLiteral("session.json")); }
    QString _databasePath() { return LocalDatabase::databasePath(_world->dataRoot()); }

    // Moves the fake clock through the database's lock retries as each begins; after `released`
    // retries the other holder lets go.
    void _passLockRetries(LogCapture &log, std::unique_ptr<RawSqlite> &holder, int released)
    {
        // With `released` at 2, the rounds 0 and 1 only advance the clock; round 2 waits for the
        // third databaseLocked line, lets the holder go, advances once more and returns. A number
        // beyond the list of delays, such as 99, runs through all of them and leaves the holder in
        // place.
        const auto &delays = LocalDatabaseOpener::lockedRetryDelays();
        for (int i = 0; i < int(delays.size()); ++i) {
            // The clock may move only after this try has been logged as locked. Advanced earlier,
            // the time would pass before the retry's delay had begun, and the opener would wait on
            // a clock that nobody moves.
            QTRY_COMPARE_WITH_TIMEOUT(log.linesStartingWith(QStringLiteral("talvo.storage"), QStringLiteral("databaseLocked")).size(),
                                      i + 1, 30'000);
            if (i == released) {
                // The lock is given up before the clock is advanced, so the retry which that
                // advance sets off finds the database free.
                holder->exec(QStringLiteral("COMMIT"));
                holder.reset();
            }
            _world->clock().advance(delays[i]);
            if (!holder) {
                return;
            }
        }
    }

private Q_SLOTS:
    // Qt Quick Controls takes its style from the first load of its QML, so the style is set before
    // any window is made.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<ShellFixture>();
        registerRemoteViews();
    }
    // The shell goes first because it still uses the fixture's network and database, then the host
    // device, and the fixture last. Locale and theme are process-wide, so they are put back here
    // to keep one test's Russian or light theme out of the next.
    void cleanup()
    {
        _shell.reset();
        _host.reset();
        _world.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void withoutASavedLoginRetryFindsNoneAgain()
    {
        RemoteDesktopWindowShellViewModel &shell = _start();
        QVERIFY(_waitForView(View::Failed));
        QCOMPARE(shell.errorText(), QStringLiteral("Bad state: No stored session available for remote desktop."));
        QVERIFY(!shell.serverUnavailable());
        // The login is looked for before the database is opened, so a window without one leaves
        // the database closed.
        QVERIFY(!LocalDatabase::instance().isOpen());
        QList<View> seen;
        connect(&shell, &RemoteDesktopWindowShellViewModel::changed, this, [&] { seen.append(shell.view()); });
        shell.retry();
        QVERIFY(_waitForView(View::Failed));
        // Every emission of changed() adds an entry, so this also proves that a retry announces
        // exactly two steps: a repeated signal for the same view would make the list longer.
        QCOMPARE(seen, (QList<View>{View::Loading, View::Failed}));
        QCOMPARE(shell.errorText(), QStringLiteral("Bad state: No stored session available for remote desktop."));
        QVERIFY(!shell.chat());
    }

    void anUnreachableServerIsServerUnavailableAndRetryRepeats()
    {
        _account();
        // Refused only now, because creating the accounts and their conversation needs the server.
        _world->network().refuseConnections(true);
        RemoteDesktopWindowShellViewModel &shell = _start();
        QVERIFY(_waitForView(View::Failed));
        QVERIFY(shell.serverUnavailable());
        shell.retry();
        // Checked before the event loop runs again: retry() has to leave the failed view at once.
        // Otherwise the wait below would be met by the old failure and prove nothing about the
        // second try.
        QCOMPARE(shell.view(), View::Loading);
        QVERIFY(_waitForView(View::Failed));
        QVERIFY(shell.serverUnavailable());

        _world->network().refuseConnections(false);
        shell.retry();
        QVERIFY(_waitForView(View::Ready));
        QTRY_VERIFY(_hostRinging());
    }

    void aLockedDatabaseIsWaitedFor_data()
    {
        // 2 is the index of the retry at which the lock is released; 99 is past the end of the
        // delays, so there the lock outlasts every retry.
        QTest::addColumn<int>("releasedAfter");
        QTest::addColumn<bool>("opens");
        QTest::newRow("held for a second") << 2 << true;
        QTest::newRow("held on") << 99 << false;
    }
    void aLockedDatabaseIsWaitedFor()
    {
        QFETCH(int, releasedAfter);
        QFETCH(bool, opens);
        _account();
        auto holder = std::make_unique<RawSqlite>(_databasePath());
        // An exclusive transaction keeps other connections from reading or writing the file until
        // COMMIT.
        holder->exec(QStringLiteral("BEGIN EXCLUSIVE; CREATE TABLE other (x INTEGER);"));
        // Captures from before the start, since _passLockRetries() counts the locked lines from
        // the very first try.
        LogCapture log;
        RemoteDesktopWindowShellViewModel &shell = _start();
        _passLockRetries(log, holder, releasedAfter);
        if (opens) {
            QVERIFY(_waitForView(View::Ready));
            return;
        }
        QVERIFY(_waitForView(View::Failed));
        QVERIFY2(shell.errorText().contains(QStringLiteral("locked"), Qt::CaseInsensitive), qPrintable(shell.errorText()));
        // A lock that never ends is reported as an error and not taken for damage: the file keeps
        // its name, and no copy marked as corrupt appears beside it.
        QVERIFY(QFile::exists(_databasePath()));
        QVERIFY(QDir(_world->dataRoot()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
        holder->exec(QStringLiteral("COMMIT"));
    }

    void aDatabaseOfANewerProgramIsLeftAsItIs()
    {
        _account();
        {
            // The inner scope closes this connection before the file is read below, so the bytes
            // and the file list are those the shell will find.
            RawSqlite raw(_databasePath());
            // user_version is an integer SQLite keeps in the file header for the application's own
            // use; 999 makes the file look newer than this program's schema.
            raw.exec(QStringLiteral("CREATE TABLE future (x INTEGER); PRAGMA user_version = 999;"));
        }
        const QByteArray before = readFile(_databasePath());
        const QStringList filesBefore = QDir(_world->dataRoot()).entryList(QDir::Files);
        RemoteDesktopWindowShellViewModel &shell = _start();
        QVERIFY(_waitForView(View::Failed));
        QVERIFY2(shell.errorText().startsWith(QStringLiteral("The database has schema version 999, newer than")),
                 qPrintable(shell.errorText()));
        QCOMPARE(readFile(_databasePath()), before);
        // The list of names is compared as well, so a backup or leftover file next to an unchanged
        // database would also fail the test.
        QCOMPARE(QDir(_world->dataRoot()).entryList(QDir::Files), filesBefore);
        QVERIFY(!_hostRinging());
    }

    void aSessionTheServerEndsShowsItsMessageAndKeepsTheProfile()
    {
        _account();
        // A second device of the same account is linked so that the window's own device can be
        // revoked from elsewhere while its shell is running.
        const AuthenticatedClientSession other = _world->network().linkDevice(_saved, QStringLiteral("Laptop"));
        RemoteDesktopWindowShellViewModel &shell = _start();
        QVERIFY(_waitForView(View::Ready));
        const QByteArray login = readFile(_loginPath());
        // readFile() gives the same empty result for a missing file, so without this check the
        // comparison after the revocation could pass with no login on either side.
        QVERIFY(!login.isEmpty());

        QVERIFY(TestAsync::run(DeviceRequests(*other.initialClient).revokeDevice(_saved.deviceId)));
        QVERIFY(_waitForView(View::Failed));
        QCOMPARE(shell.errorText(), QStringLiteral("Device revoked."));
        QVERIFY(!shell.chat());
        QCOMPARE(readFile(_loginPath()), login);
        QVERIFY(QFile::exists(_databasePath()));
        TestAsync::run(other.initialClient->close());
    }

    void closingDuringASessionHangsUpFirst()
    {
        _account();
        RemoteDesktopWindowShellViewModel &shell = _start();
        QVERIFY(_waitForView(View::Ready));
        QTRY_VERIFY(_hostRinging());
        _holdPendingSession();

        QSignalSpy allowed(&shell, &RemoteDesktopWindowShellViewModel::exitAllowed);
        // The first call starts the hang-up and refuses the exit for now. The second, made while
        // that is under way, is refused too and must not start another exit: exitAllowed comes
        // once, and from then on requestExit() says yes.
        QVERIFY(!shell.requestExit());
        QVERIFY(!shell.requestExit());
        QTRY_COMPARE(allowed.size(), 1);
        QVERIFY(shell.requestExit());
        QVERIFY(!_hostRinging());
        // Checked without waiting: by the time the exit is allowed, the call is hung up and the
        // database closed, so the process may end right away.
        QVERIFY(!LocalDatabase::instance().isOpen());
    }

    void closingWhileTheRequestIsUnansweredHangsItUpOnceAnswered_data()
    {
        QTest::addColumn<qint64>("answeredAfterMs");
        // No time passes between the exit request and the answer; the other row lets the clock run
        // to one second short of the client's reply limit.
        QTest::newRow("a quick server") << qint64(0);
        // Slow, though not so slow that the request fails.
        const std::chrono::milliseconds slow = TalvoProtocolClient::replyWait - 1s;
        QTest::newRow("a slow server") << qint64(slow.count());
    }
    void closingWhileTheRequestIsUnansweredHangsItUpOnceAnswered()
    {
        QFETCH(qint64, answeredAfterMs);
        _account();
        HeldStartCall held(_world->network().server());
        RemoteDesktopWindowShellViewModel &shell = _start();
        QTRY_VERIFY_WITH_TIMEOUT(held.held(), 30'000);

        QSignalSpy allowed(&shell, &RemoteDesktopWindowShellViewModel::exitAllowed);
        QVERIFY(!shell.requestExit());
        // Lets the exit get under way before the clock moves; the second settle then runs whatever
        // the advance set off. Only after both does it mean something that no exit was allowed.
        ShellFixture::settle();
        _world->clock().advance(std::chrono::milliseconds(answeredAfterMs));
        ShellFixture::settle();
        QCOMPARE(allowed.size(), 0);
        QVERIFY(LocalDatabase::instance().isOpen());

        // Only the answer shows that there is a call to hang up, so the exit has to wait for it.
        // The view stays Loading to the end: a request answered during an exit no longer opens the
        // viewer.
        held.release();
        QTRY_COMPARE(allowed.size(), 1);
        QVERIFY(!_hostRinging());
        QCOMPARE(shell.view(), View::Loading);
    }

    // The four rows pair both languages with both themes and both causes. The error text is the
    // same in either language; only the button is translated.
    void theFailureViewInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("retry");
        const QString noLogin = QStringLiteral("Bad state: No stored session available for remote desktop.");
        QTest::newRow("no login en") << "en" << ThemeMode::light << false << noLogin << "Retry";
        QTest::newRow("no login ru") << "ru" << ThemeMode::dark << false << noLogin << "Повторить";
        QTest::newRow("server down en") << "en" << ThemeMode::dark << true << "Server unavailable" << "Retry";
        QTest::newRow("server down ru") << "ru" << ThemeMode::light << true << "Server unavailable" << "Повторить";
    }
    void theFailureViewInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(bool, serverDown);
        QFETCH(QString, error);
        QFETCH(QString, retry);
        // The result isn't used: the call makes sure the localizations exist before the locale is
        // set.
        AppLocalizations::instance();
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        if (serverDown) {
            _account();
            // As in the view model's test, connections are refused only after the account is made.
            // The rows with no login skip both and fail on the missing login instead.
            _world->network().refuseConnections(true);
        }
        QQmlEngine engine;
        const QVariantMap arguments{{QStringLiteral("conversationId"), _conversation},
                                    {QStringLiteral("peerName"), QStringLiteral("Margarita Konstantinovna Host")}};
        const auto window = makeWindow(engine, arguments);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(window.get(), QStringLiteral("windowShellFailed")), 30'000);
        QCOMPARE(textOf(window.get(), QStringLiteral("windowShellError")), error);
        QCOMPARE(textOf(window.get(), QStringLiteral("windowShellRetry")), retry);
        QCOMPARE(textOf(window.get(), QStringLiteral("windowShellTitle")), QStringLiteral("Margarita Konstantinovna Host"));
        QVERIFY(shown(window.get(), QStringLiteral("windowShellTitleBar")));
        QVERIFY(!shown(window.get(), QStringLiteral("windowShellLoading")));
        QmlTestSupport::saveScreenshot(window.get(), QStringLiteral("windowshell-failed-") + QTest::currentDataTag());
    }

    void theWindowClosesOnlyOnceTheRequestIsHungUp_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<QString>("connecting");
        QTest::newRow("en") << "en" << ThemeMode::light << "Connecting...";
        QTest::newRow("ru") << "ru" << ThemeMode::dark << "Подключаемся...";
    }
    void theWindowClosesOnlyOnceTheRequestIsHungUp()
    {
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(QString, connecting);
        AppLocalizations::instance();
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        _account();
        HeldStartCall held(_world->network().server());
        QQmlEngine engine;
        // The arguments go through toJson(), so this also checks that the shell can read the form
        // RemoteDesktopViewerWindowArguments writes.
        const auto window = makeWindow(engine, RemoteDesktopViewerWindowArguments{_conversation, QStringLiteral("Host"),
                                                                                  std::nullopt, std::nullopt}
                                                   .toJson()
                                                   .toVariantMap());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(held.held(), 30'000);
        // The unanswered request keeps the shell on its loading view, so the texts can be checked
        // and pictured without a race against the viewer.
        QVERIFY(shown(window.get(), QStringLiteral("windowShellLoading")));
        QCOMPARE(textOf(window.get(), QStringLiteral("windowShellConnecting")), connecting);
        QCOMPARE(textOf(window.get(), QStringLiteral("windowShellTitle")), QStringLiteral("Host"));
        QmlTestSupport::saveScreenshot(window.get(), QStringLiteral("windowshell-loading-") + language);

        window->close();
        // Gives a close that was wrongly let through the time to take effect; checked straight
        // after close(), the window would prove less.
        ShellFixture::settle();
        QVERIFY(window->isVisible());
        held.release();
        // close() isn't called again: once the held request is answered and hung up, the shell
        // closes the window itself.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30'000);
        QVERIFY(!_hostRinging());
    }

    void theViewerFillsTheWindowWithoutTitleAndClosingHangsUp()
    {
        _account();
        QQmlEngine engine;
        const auto window = makeWindow(engine, RemoteDesktopViewerWindowArguments{_conversation, QStringLiteral("Host"),
                                                                                  std::nullopt, std::nullopt}
                                                   .toJson()
                                                   .toVariantMap());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(QmlTestSupport::findItem(window.get(), QStringLiteral("remoteDesktopViewerScreen")), 30'000);
        QQuickItem *viewer = QmlTestSupport::findItem(window.get(), QStringLiteral("remoteDesktopViewerScreen"));
        // The viewer must cover the whole window, with no strip left for the title bar that the
        // loading and failed views have.
        QCOMPARE(viewer->size(), QSizeF(window->width(), window->height()));
        QVERIFY(!shown(window.get(), QStringLiteral("windowShellTitleBar")));
        QTRY_VERIFY(_hostRinging());
        // Comes after the host is seen ringing, because the helper reads the call id from the
        // request the engine has logged.
        _holdPendingSession();

        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30'000);
        QVERIFY(!_hostRinging());
        QVERIFY(!LocalDatabase::instance().isOpen());
    }

    void aDisposedShellLeavesNothingOpen()
    {
        _account();
        _start();
        QVERIFY(_waitForView(View::Ready));
        // Destroys the shell without requestExit(), as a window torn down in mid-use would. The
        // database may close a little later, so the check below waits for it.
        _shell.reset();
        QTRY_VERIFY(!LocalDatabase::instance().isOpen());
    }
};

TALVO_TEST_MAIN(TestWindowShell)
#include "tst_windowshell.moc"
