// Cold start of the program to the home screen's first frame, beside a bare Qt Quick window's start
// measured the same way in the same run, and the resident memory of both 5 s after that frame, on
// the Qt Quick back end of the environment. Each start is a child process of this one (a real cold
// start); this process runs the development server and prepares a profile with a saved login, 200
// conversations and 100,000 messages. Beside them, a new account: a start on an empty profile that
// presses "Create Account" once onboarding is ready, timed from the press to the home screen's
// first frame. Run under Xvfb: `xvfb-run -a bench_shell` and
// `QT_QUICK_BACKEND=software xvfb-run -a bench_shell`.
#include "account/AuthService.h"
#include "account/SessionStore.h"
#include "db/LocalDatabase.h"
#include "db/MessageStore.h"
#include "platform/Log.h"
#include "server/DevServer.h"
#include "settings/StoragePaths.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestStore.h"
#include "support/TestTls.h"
#include "ui/onboarding/AccountViews.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/ShellDependencies.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TalvoPlugin)

namespace {

constexpr int conversations = 200;
constexpr int messagesPerConversation = 500;
constexpr int startsPerKind = 5;
constexpr int pageSize = 500;

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// The child: reports "firstFrame" on stdout at the first frame of the measured view, and
// "rssKb <n>" 5 s later, then ends. With a stopwatch of its own, also "sincePress <ms>" at that
// frame, and it ends at once.
void reportAfterFirstFrame(QQuickWindow *window, const QElapsedTimer &sinceMain, const QElapsedTimer *sincePress = nullptr)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, &sinceMain, sincePress] {
        QObject::disconnect(*connection);
        qCInfo(logBootstrap).noquote() << logLine(QStringLiteral("homeFirstFrame"),
                                                  {{QStringLiteral("ms"), sinceMain.elapsed()}});
        if (sincePress) {
            std::printf("sincePress %.1f\nfirstFrame\n", double(sincePress->nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        std::printf("firstFrame\n");
        std::fflush(stdout);
        QTimer::singleShot(5000, [] {
            std::printf("rssKb %lld\n", residentKb());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    window->update();
}

// Presses "Create Account" as soon as onboarding has read the server's registration mode.
void pressCreateAccountWhenReady(QQuickWindow *window, QElapsedTimer &sincePress)
{
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [poll, window, &sincePress] {
        auto *onboarding = window->findChild<OnboardingViewModel *>();
        if (!onboarding || onboarding->view() != OnboardingViewModel::View::Open || onboarding->busy()) {
            return;
        }
        poll->deleteLater();
        sincePress.start();
        onboarding->createAccount();
    });
    poll->start(5);
}

int runChild(int argc, char **argv, const QByteArray &kind)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (kind == "bare") {
        engine.loadData("import QtQuick\nimport QtQuick.Controls\nApplicationWindow { visible: true; width: 1100; "
                        "height: 720; Label { anchors.centerIn: parent; text: 'talvo' } }");
        reportAfterFirstFrame(qobject_cast<QQuickWindow *>(engine.rootObjects().first()), sinceMain);
        return app.exec();
    }
    static const AuthService auth(TestTls::clientConfiguration());
    ShellDependencies dependencies;
    dependencies.auth = &auth;
    dependencies.shouldResetForServer = [](const AccountSession &) { return false; };
    ShellDependencies::setCurrent(dependencies);
    registerAccountViews();
    engine.load(QUrl(QStringLiteral("qrc:/Talvo/TalvoApp.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    auto *shell = window->findChild<AppShellViewModel *>();
    const bool newAccount = kind == "newAccount";
    static QElapsedTimer sincePress;
    if (newAccount) {
        pressCreateAccountWhenReady(window, sincePress);
    }
    QObject::connect(shell, &AppShellViewModel::changed, window,
                     [shell, window, &sinceMain, newAccount, reported = false]() mutable {
                         if (!reported && shell->view() == AppShellViewModel::View::Home) {
                             reported = true;
                             reportAfterFirstFrame(window, sinceMain, newAccount ? &sincePress : nullptr);
                         }
                     });
    return app.exec();
}

struct Start
{
    double firstFrameMs = 0;
    double sincePressMs = 0;
    qint64 rssKb = 0;
};

// Starts this program as a child of the given kind, in this process's environment with the given
// additions, and times it from the start to "firstFrame".
Start measureStart(const QString &kind, const QProcessEnvironment &extra = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    Start start;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line == "firstFrame") {
                start.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
            } else if (line.startsWith("sincePress ")) {
                start.sincePressMs = line.mid(11).toDouble();
            } else if (line.startsWith("rssKb ")) {
                start.rssKb = line.mid(6).toLongLong();
            }
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {kind});
    loop.exec();
    return start;
}

QCoro::Task<> fillProfile(MessageStore &store, QString ownUin)
{
    for (int conversation = 1; conversation <= conversations; ++conversation) {
        co_await store.upsertConversation(conversation, QStringLiteral("Conversation %1").arg(conversation), 1);
        for (int top = messagesPerConversation; top > 0; top -= pageSize) {
            QList<LocalStoredMessageInsert> page;
            for (int seq = std::max(1, top - pageSize + 1); seq <= top; ++seq) {
                page.append(LocalStoredMessageInsert({LocalMessage({
                                                          .messageId = qint64(conversation) * 10'000'000 + seq,
                                                          .conversationId = conversation,
                                                          .seq = seq,
                                                          .senderUin = QStringLiteral("200"),
                                                          .textContent = QStringLiteral("Message %1").arg(seq),
                                                          .createdAtMs = 1'700'000'000'000 + seq * 1000,
                                                          .delivered = true,
                                                      }),
                                                      std::nullopt}));
            }
            auto stored = store.storeHistoryPage(TestStore::historyPage(std::move(page)), ownUin);
            co_await stored;
        }
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runParent(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TemporaryProfile profile;
    devserver::DevServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "the development server cannot listen\n");
        return 1;
    }
    const AuthService auth(TestTls::clientConfiguration());
    const AuthenticatedClientSession signedIn =
        TestAsync::run(auth.createAccountAuthenticated(QStringLiteral("Bench"), std::nullopt, server.endpoint()));
    TestAsync::run(signedIn.initialClient->close());
    TestAsync::run(SessionStore::instance().save(signedIn.session));
    {
        auto &database = LocalDatabase::instance();
        TestAsync::run(database.open(signedIn.session.dbKey, TestAsync::run(StoragePaths::appDataRootDirectory())));
        MessageStore store(database);
        TestAsync::run(fillProfile(store, signedIn.session.uin));
        TestAsync::run(database.close());
    }

    // The new account's start finds no saved login and signs up at this server.
    QProcessEnvironment atServer;
    atServer.insert(QStringLiteral("TALVO_HOST"), server.endpoint().host);
    atServer.insert(QStringLiteral("TALVO_PORT"), QString::number(server.endpoint().port));

    std::vector<double> bare;
    std::vector<double> shell;
    std::vector<double> created;
    std::vector<double> createdSincePress;
    qint64 bareRss = 0;
    qint64 shellRss = 0;
    for (int i = 0; i < startsPerKind; ++i) {
        const Start b = measureStart(QStringLiteral("bare"));
        const Start s = measureStart(QStringLiteral("shell"));
        bare.push_back(b.firstFrameMs);
        shell.push_back(s.firstFrameMs);
        bareRss = std::max(bareRss, b.rssKb);
        shellRss = std::max(shellRss, s.rssKb);
        const TemporaryProfile empty;
        const Start n = measureStart(QStringLiteral("newAccount"), atServer);
        created.push_back(n.firstFrameMs);
        createdSincePress.push_back(n.sincePressMs);
    }
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND").isEmpty() ? QByteArray("default") : qgetenv("QT_QUICK_BACKEND");
    std::printf("Qt Quick back end: %s; profile: %d conversations, %d messages; %d starts each\n", backend.constData(),
                conversations, conversations * messagesPerConversation, startsPerKind);
    std::printf("%-28s %12s %12s\n", "", "first frame", "RSS at +5 s");
    std::printf("%-28s %9.1f ms %9.1f MB\n", "bare Qt Quick window", median(bare), double(bareRss) / 1024);
    std::printf("%-28s %9.1f ms %9.1f MB\n", "talvo to the home screen", median(shell), double(shellRss) / 1024);
    std::printf("%-28s %9.1f ms %9.1f MB\n", "difference", median(shell) - median(bare), double(shellRss - bareRss) / 1024);
    std::printf("%-28s %9.1f ms\n", "new account to home screen", median(created));
    std::printf("%-28s %9.1f ms   (from \"Create Account\" to the home screen's first frame)\n",
                "  of it after the press", median(createdSincePress));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray kind = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (kind == "bare" || kind == "shell" || kind == "newAccount") {
        return runChild(argc, argv, kind);
    }
    return runParent(argc, argv);
}
