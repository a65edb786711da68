#include "InstanceHost.h"

#include "server/DevServer.h"
#include "server/mediaroom/MediaRoomServer.h"
#include "support/ChatTestDevice.h"
#include "support/ChatTestNetwork.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestRegistry.h"
#include "support/TestXvfb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using devserver::DevServer;
using devserver::MediaRoomServer;

namespace {

// A whole scenario under the sanitizers on a loaded machine: the runner's own waits end it sooner.
constexpr int scenarioTimeoutMs = 600000;

// The top-level keys of a JSON object's text, in the order written.
QStringList topLevelKeys(const QByteArray &text)
{
    QStringList keys;
    int depth = 0;
    bool inString = false;
    int stringStart = -1;
    QString lastString;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                lastString = QString::fromUtf8(text.mid(stringStart, i - stringStart));
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            stringStart = i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ':' && depth == 1) {
            keys.append(lastString);
        }
    }
    return keys;
}

// Whether `keys` begins with `leading` and the rest keeps the order of `optional`, each at most once.
bool keepsOrder(const QStringList &keys, const QStringList &leading, const QStringList &optional)
{
    if (keys.mid(0, leading.size()) != leading) {
        return false;
    }
    qsizetype next = 0;
    for (const QString &key : keys.mid(leading.size())) {
        const qsizetype at = optional.indexOf(key, next);
        if (at < 0) {
            return false;
        }
        next = at + 1;
    }
    return true;
}

// The optional keys of state and report files, in the order they are written.
const QStringList optionalKeys{QStringLiteral("uin"),
                               QStringLiteral("deviceId"),
                               QStringLiteral("sessionId"),
                               QStringLiteral("peerUin"),
                               QStringLiteral("callId"),
                               QStringLiteral("roomId"),
                               QStringLiteral("conversationId"),
                               QStringLiteral("participantCount"),
                               QStringLiteral("mediaParticipantCount"),
                               QStringLiteral("relayVerified"),
                               QStringLiteral("remoteDesktopState"),
                               QStringLiteral("screenWidth"),
                               QStringLiteral("screenHeight"),
                               QStringLiteral("routeSummary"),
                               QStringLiteral("fileTransferVerified"),
                               QStringLiteral("fileTransferBytes"),
                               QStringLiteral("fileTransferFileName"),
                               QStringLiteral("error"),
                               QStringLiteral("lastCall"),
                               QStringLiteral("lastRemoteDesktop")};

// "2026-12-15T05:03:53.123Z", microseconds only when there are some.
const QRegularExpression
    timestampForm(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.(\\d{3}|\\d{6})Z$"));

// The relay sessions in coturn's log that both allocated and permitted a peer.
QSet<QString> relayedSessions(const QString &log)
{
    const auto sessionsWith = [&log](const QString &packet) {
        const QRegularExpression line(
            QStringLiteral("session (\\d+): .*incoming packet %1 processed, success").arg(packet));
        QSet<QString> sessions;
        for (auto match = line.globalMatch(log); match.hasNext();) {
            sessions.insert(match.next().captured(1));
        }
        return sessions;
    };
    return sessionsWith(QStringLiteral("ALLOCATE")).intersect(sessionsWith(QStringLiteral("CREATE_PERMISSION")));
}

} // namespace

// The scripted runner end to end: each instance of a scenario is the program as shipped in a
// process of its own (talvo_instance_host) with a profile and run folder of its own, against one
// development server and a coturn of the test's own. The stand checks the outcome itself: exit
// codes, the state and report files, the relay's own log.
class TestAutomationScenarios : public QObject
{
    Q_OBJECT

    // The development server of a network on which the stand can have accounts of its own.
    std::unique_ptr<ChatTestNetwork> _network;
    DevServer *_server = nullptr;
    std::unique_ptr<TestCoturn> _coturn;
    std::unique_ptr<QTemporaryDir> _runFolder;
    // Each role's user folder (its home with Desktop, Documents and Downloads) under here.
    std::unique_ptr<QTemporaryDir> _userFolders;
    std::vector<std::unique_ptr<InstanceHost>> _instances;

    QString _userFolder(const QString &role) const { return _userFolders->filePath(role); }

    // Starts one instance of the scenario in the role; null (with the failure logged) when it did not
    // start. On `display` (an X display) when one is given, offscreen otherwise.
    InstanceHost *_startInstance(const QString &scenario, const QString &role,
                                 const QHash<QString, QString> &extra = {}, const QString &display = {})
    {
        auto instance = std::make_unique<InstanceHost>(role);
        const QDir home(_userFolder(role));
        for (const QString &folder : {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads")}) {
            if (!home.mkpath(folder)) {
                qWarning().noquote() << "cannot make" << home.filePath(folder);
                return nullptr;
            }
        }
        instance->putEnvironment(QStringLiteral("USERPROFILE"), home.path());
        if (!display.isEmpty()) {
            instance->putEnvironment(QStringLiteral("DISPLAY"), display);
        }
        instance->putEnvironment(QStringLiteral("TALVO_DESKTOP_AUTOMATION_SCENARIO"), scenario);
        instance->putEnvironment(QStringLiteral("TALVO_DESKTOP_AUTOMATION_ROLE"), role);
        instance->putEnvironment(QStringLiteral("TALVO_DESKTOP_AUTOMATION_DIR"), _runFolder->path());
        for (auto variable = extra.cbegin(); variable != extra.cend(); ++variable) {
            instance->putEnvironment(variable.key(), variable.value());
        }
        if (!instance->start(_server->endpoint().host, _server->port(), 180000, !display.isEmpty())) {
            qWarning().noquote() << instance->error();
            return nullptr;
        }
        _instances.push_back(std::move(instance));
        return _instances.back().get();
    }

    QByteArray _read(const QString &folder, const QString &role) const
    {
        QFile file(_runFolder->filePath(folder + u'/' + role + QStringLiteral(".json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Why a role's run went wrong, for a failure's message: its trace and report.
    QByteArray _account(const QString &role) const
    {
        QFile trace(_runFolder->filePath(role + QStringLiteral(".trace.log")));
        const QByteArray traced = trace.open(QIODevice::ReadOnly) ? trace.readAll() : QByteArray();
        return role.toUtf8() + " trace:\n" + traced + "report: " + _read(QStringLiteral("reports"), role);
    }

    // The instance's exit code is 0; else its account is logged.
    bool _endedWell(InstanceHost &instance) const
    {
        const int code = instance.waitForExit(scenarioTimeoutMs);
        if (code != 0) {
            qWarning().noquote() << "exit code" << code << _account(instance.name()) << "\noutput's end:\n"
                                 << instance.output().right(6000);
        }
        return code == 0;
    }

    // The role's report, checked for the keys every report has in their order: empty when it is not.
    QJsonObject _report(const QString &role) const
    {
        const QByteArray text = _read(QStringLiteral("reports"), role);
        if (!keepsOrder(topLevelKeys(text),
                        {QStringLiteral("scenario"), QStringLiteral("role"), QStringLiteral("success"),
                         QStringLiteral("timestamp")},
                        optionalKeys)) {
            qWarning().noquote() << role << "report:" << text;
            return {};
        }
        return QJsonDocument::fromJson(text).object();
    }

    // The role's state, checked likewise.
    QJsonObject _state(const QString &role) const
    {
        const QByteArray text = _read(QStringLiteral("state"), role);
        if (!keepsOrder(topLevelKeys(text),
                        {QStringLiteral("scenario"), QStringLiteral("role"), QStringLiteral("phase"),
                         QStringLiteral("timestamp"), QStringLiteral("pid")},
                        optionalKeys)) {
            qWarning().noquote() << role << "state:" << text;
            return {};
        }
        return QJsonDocument::fromJson(text).object();
    }

    // The role's state file, in its key order, ends in "success" with the role and its process, and
    // the role left a trace.
    bool _endedInSuccess(const QString &role) const
    {
        const QJsonObject state = _state(role);
        return state.value(u"phase").toString() == QLatin1String("success") && state.value(u"role").toString() == role
            && state.value(u"pid").toInteger() > 0
            && QFile::exists(_runFolder->filePath(role + QStringLiteral(".trace.log")));
    }

private Q_SLOTS:
    void init()
    {
        _runFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(_runFolder->isValid());
        _userFolders = std::make_unique<QTemporaryDir>();
        QVERIFY(_userFolders->isValid());
        _coturn = std::make_unique<TestCoturn>();
        QVERIFY2(_coturn->start(), qPrintable(_coturn->output()));
        _network = std::make_unique<ChatTestNetwork>();
        _server = &_network->server();
        _server->setIceServers({_coturn->turnServer()});
    }

    void cleanup()
    {
        _instances.clear();
        _server = nullptr;
        _network.reset();
        _coturn.reset();
        _runFolder.reset();
        _userFolders.reset();
    }

    void liveTurnCall()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // The configuration's name; the files carry the scenario's own.
        const QString scenario = QStringLiteral("liveTurnCall");
        const QHash<QString, QString> relayOnly{{QStringLiteral("TALVO_FORCE_RELAY"), QStringLiteral("1")}};
        InstanceHost *callee = _startInstance(QStringLiteral("live_turn_call"), QStringLiteral("callee"), relayOnly);
        QVERIFY(callee);
        InstanceHost *caller = _startInstance(QStringLiteral("live_turn_call"), QStringLiteral("caller"), relayOnly);
        QVERIFY(caller);

        QVERIFY(_endedWell(*caller));
        QVERIFY(_endedWell(*callee));

        const QJsonObject callerReport = _report(QStringLiteral("caller"));
        const QJsonObject calleeReport = _report(QStringLiteral("callee"));
        for (const QJsonObject &report : {callerReport, calleeReport}) {
            QCOMPARE(report.value(u"scenario").toString(), scenario);
            QVERIFY(report.value(u"success").toBool());
            QVERIFY(report.value(u"timestamp").toString().contains(timestampForm));
            QVERIFY(report.value(u"relayVerified").toBool());
            // Both ends of the route went through the relay.
            QVERIFY2(report.value(u"routeSummary").toString().startsWith(QStringLiteral("relay -> relay")),
                     qPrintable(report.value(u"routeSummary").toString()));
        }
        QCOMPARE(callerReport.value(u"peerUin"), calleeReport.value(u"uin"));
        QCOMPARE(calleeReport.value(u"peerUin"), callerReport.value(u"uin"));
        QCOMPARE(callerReport.value(u"callId"), calleeReport.value(u"callId"));
        QVERIFY(!callerReport.value(u"callId").toString().isEmpty());
        const QSet<QString> accounts{callerReport.value(u"uin").toString(), calleeReport.value(u"uin").toString()};
        QCOMPARE(accounts.size(), 2);

        for (const QString &role : {QStringLiteral("caller"), QStringLiteral("callee")}) {
            QVERIFY2(_endedInSuccess(role), qPrintable(role));
        }

        // The relay's own account, whole once it has ended: two sessions, one for each instance, each
        // with an allocation and a permission for the other's relayed address.
        _coturn->stop();
        QVERIFY2(relayedSessions(_coturn->output()).size() >= 2, qPrintable(_coturn->output().right(6000)));
        qInfo().noquote() << "liveTurnCall took" << elapsed.elapsed() << "ms";
    }

    void remoteDesktopSmoke()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // The host's screen, which the viewer sees.
        TestXvfb screen(1280, 720);
        QVERIFY2(screen.start(), qPrintable(screen.output()));

        // Both accounts exist before the run: the instances sign in to them from the seed manifest.
        const AccountSession alpha =
            TestAsync::run(_network->auth().createAccount(QStringLiteral("alpha"), std::nullopt, _server->endpoint()));
        const AccountSession beta =
            TestAsync::run(_network->auth().createAccount(QStringLiteral("beta"), std::nullopt, _server->endpoint()));
        QVERIFY(alpha.recoverySecret && beta.recoverySecret);
        // One UIN a number and one text: the manifest takes either.
        const QJsonObject personas{
            {QStringLiteral("alpha"),
             QJsonObject{{QStringLiteral("uin"), alpha.uin.toLongLong()},
                         {QStringLiteral("recoverySecret"), *alpha.recoverySecret}}},
            {QStringLiteral("beta"),
             QJsonObject{{QStringLiteral("uin"), beta.uin}, {QStringLiteral("recoverySecret"), *beta.recoverySecret}}}};
        const QString manifest = _userFolders->filePath(QStringLiteral("seed-manifest.json"));
        QFile manifestFile(manifest);
        QVERIFY(manifestFile.open(QIODevice::WriteOnly));
        manifestFile.write(QJsonDocument(QJsonObject{{QStringLiteral("personas"), personas}}).toJson());
        manifestFile.close();

        const QString scenario = QStringLiteral("remote_desktop_smoke");
        const QHash<QString, QString> seeded{{QStringLiteral("TALVO_DESKTOP_AUTOMATION_SEED_MANIFEST"), manifest}};
        InstanceHost *host = _startInstance(scenario, QStringLiteral("host"), seeded, screen.displayName());
        QVERIFY(host);
        InstanceHost *viewer = _startInstance(scenario, QStringLiteral("viewer"), seeded);
        QVERIFY(viewer);

        // While the session lasts the host's home screen shows its banner; it names full access once
        // the viewer's file request has been granted.
        const HostTarget banner{QStringLiteral("remoteDesktopHostBanner"), QString()};
        bool fullAccessShown = false;
        QDeadlineTimer session(scenarioTimeoutMs);
        while (viewer->running() && host->running() && !fullAccessShown && !session.hasExpired()) {
            const HostAnswer visible = host->get(banner, QStringLiteral("visible"));
            const HostAnswer statuses = host->get(banner, QStringLiteral("statuses"));
            fullAccessShown = visible.ok && visible.value.toBool() && statuses.ok
                && statuses.value.toArray().contains(QStringLiteral("Full file access"));
            QTest::qWait(100);
        }

        QVERIFY(_endedWell(*viewer));
        QVERIFY(_endedWell(*host));
        QVERIFY(fullAccessShown);

        const QJsonObject viewerReport = _report(QStringLiteral("viewer"));
        const QJsonObject hostReport = _report(QStringLiteral("host"));
        for (const QJsonObject &report : {viewerReport, hostReport}) {
            QCOMPARE(report.value(u"scenario").toString(), QStringLiteral("remoteDesktopSmoke"));
            QVERIFY(report.value(u"success").toBool());
            QVERIFY(report.value(u"timestamp").toString().contains(timestampForm));
            QCOMPARE(report.value(u"remoteDesktopState").toString(), QStringLiteral("active"));
        }
        QCOMPARE(viewerReport.value(u"role").toString(), QStringLiteral("viewer"));
        QCOMPARE(hostReport.value(u"role").toString(), QStringLiteral("host"));
        // Each signed in to its persona, and each found the other.
        QCOMPARE(viewerReport.value(u"uin").toString(), alpha.uin);
        QCOMPARE(hostReport.value(u"uin").toString(), beta.uin);
        QCOMPARE(viewerReport.value(u"peerUin").toString(), beta.uin);
        QCOMPARE(hostReport.value(u"peerUin").toString(), alpha.uin);
        QCOMPARE(viewerReport.value(u"callId"), hostReport.value(u"callId"));
        QVERIFY(!viewerReport.value(u"callId").toString().isEmpty());
        // The size is the host's whole screen; the viewer notes it only when the session's first
        // active snapshot already had one.
        if (viewerReport.contains(u"screenWidth") || viewerReport.contains(u"screenHeight")) {
            QCOMPARE(viewerReport.value(u"screenWidth").toInt(), screen.screenWidth());
            QCOMPARE(viewerReport.value(u"screenHeight").toInt(), screen.screenHeight());
        }
        QVERIFY(viewerReport.value(u"fileTransferVerified").toBool());

        // The uploaded copy stays in the host's target folder with the smoke file's bytes; the
        // viewer's own source and download are gone.
        const QString fileName = viewerReport.value(u"fileTransferFileName").toString();
        const QRegularExpression smokeName(QStringLiteral("^talvo-rd-smoke-(\\d+)\\.txt$"));
        const QRegularExpressionMatch named = smokeName.match(fileName);
        QVERIFY2(named.hasMatch(), qPrintable(fileName));
        const QByteArray expected = R"({"scenario":"remote_desktop_smoke","role":"viewer","stamp":)"
            + named.captured(1).toLatin1() + '}';
        QFile uploaded(QDir(_userFolder(QStringLiteral("host"))).filePath(QStringLiteral("Desktop/") + fileName));
        QVERIFY2(uploaded.open(QIODevice::ReadOnly), qPrintable(uploaded.fileName()));
        QCOMPARE(uploaded.readAll(), expected);
        QCOMPARE(viewerReport.value(u"fileTransferBytes").toInteger(), expected.size());
        for (const QString &folder : {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads")}) {
            QVERIFY2(QDir(_userFolder(QStringLiteral("viewer")) + u'/' + folder).isEmpty(), qPrintable(folder));
        }

        for (const QString &role : {QStringLiteral("viewer"), QStringLiteral("host")}) {
            QVERIFY2(_endedInSuccess(role), qPrintable(role));
        }
        screen.stop();
        qInfo().noquote() << "remoteDesktopSmoke took" << elapsed.elapsed() << "ms";
    }

    void groupCallCap()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        const QStringList roles{QStringLiteral("alpha"), QStringLiteral("beta"),    QStringLiteral("gamma"),
                                QStringLiteral("delta"), QStringLiteral("epsilon"), QStringLiteral("zeta")};
        // The most participants the group's room held at once on the media server, read as they change.
        qint64 group = 0;
        int mostAtOnce = 0;
        QString room;
        connect(&_server->mediaRooms(), &MediaRoomServer::participantsChanged, this, [this, &group, &mostAtOnce, &room] {
            if (const auto *open = _server->store().rooms().findByConversation(group); open && room.isEmpty()) {
                room = open->roomId;
            }
            if (!room.isEmpty()) {
                mostAtOnce = std::max(mostAtOnce, int(_server->mediaRooms().participants(room).size()));
            }
        });
        std::vector<InstanceHost *> instances;
        for (const QString &role : roles) {
            InstanceHost *instance = _startInstance(QStringLiteral("group_call_cap"), role);
            QVERIFY(instance);
            instances.push_back(instance);
        }

        // The stand's own account makes the group and adds each instance, through the ordinary request,
        // as soon as its state shows its account provisioned (or any later phase: a quick instance may
        // be past "provisioned" before the stand looks).
        const auto owner = _network->startedChatDevice(_network->createAccount(QStringLiteral("Stand owner")));
        QSet<QString> added;
        QDeadlineTimer provisioning(scenarioTimeoutMs);
        while (added.size() < roles.size() && !provisioning.hasExpired()) {
            for (const QString &role : roles) {
                const QJsonObject state = QJsonDocument::fromJson(_read(QStringLiteral("state"), role)).object();
                const QString uin = state.value(u"uin").toString();
                const QString phase = state.value(u"phase").toString();
                if (uin.isEmpty() || added.contains(role) || phase == QLatin1String("provisioning")
                    || phase == QLatin1String("failed")) {
                    continue;
                }
                if (group == 0) {
                    group = TestAsync::run(owner->chat().createGroup({uin.toLongLong()}, QStringLiteral("Stand Core")))
                                .conversationId;
                } else {
                    TestAsync::run(owner->chat().inviteToGroup(group, uin.toLongLong()));
                }
                added.insert(role);
            }
            QTest::qWait(200);
        }
        QCOMPARE(added.size(), roles.size());

        // Every instance's account of a failure is logged, not only the first one's.
        bool allWell = true;
        for (InstanceHost *instance : instances) {
            allWell = _endedWell(*instance) && allWell;
        }
        QVERIFY(allWell);
        QSet<QString> accounts;
        for (const QString &role : roles) {
            const QJsonObject report = _report(role);
            QCOMPARE(report.value(u"scenario").toString(), QStringLiteral("groupCallCap"));
            QCOMPARE(report.value(u"role").toString(), role);
            QVERIFY(report.value(u"success").toBool());
            QVERIFY(report.value(u"timestamp").toString().contains(timestampForm));
            QCOMPARE(report.value(u"conversationId").toInteger(), group);
            QCOMPARE(report.value(u"roomId").toString(), room);
            // Each one's own media saw every role, itself included.
            QVERIFY(report.value(u"mediaParticipantCount").toInt() >= roles.size());
            QVERIFY(report.value(u"participantCount").toInt() >= roles.size());
            accounts.insert(report.value(u"uin").toString());
            QVERIFY2(_endedInSuccess(role), qPrintable(role));
        }
        QCOMPARE(accounts.size(), roles.size());
        QCOMPARE(mostAtOnce, int(roles.size()));
        // The host ended the room: it is closed and nobody is left in it.
        QVERIFY(!_server->store().rooms().findByConversation(group));
        QTRY_VERIFY_WITH_TIMEOUT(_server->mediaRooms().participants(room).isEmpty(), 60000);
        qInfo().noquote() << "groupCallCap took" << elapsed.elapsed() << "ms";
    }
};

TALVO_TEST_MAIN(TestAutomationScenarios)
#include "tst_automation_scenarios.moc"
