/*
 * Puts an AutomationRunner together from fakes and reads back the files it leaves in the run
 * folder. The constructor fills in configuration and session, a test may then adjust them, and the
 * first call of runner() builds the runner from what is set by then. start() hands it the fake
 * services, after which a test can play other roles by writing their state files and follow this
 * role through its own state, report and trace.
 */
#pragma once

#include "FakeAutomationServices.h"
#include "automation/AutomationRunner.h"
#include "automation/AutomationTimestamp.h"
#include "support/FakeClock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// One role's run over fake services in a temporary run folder, on a fake clock, with the exit
// seam recorded: what the runner and flow tests share.
struct AutomationTestRun
{
    explicit AutomationTestRun(DesktopAutomationScenario scenario, const QString &role, bool autoExit = true)
    {
        config.scenario = scenario;
        config.role = role;
        config.rootDir = root.path();
        config.autoExit = autoExit;
        // Only the group call scenario names its roles, with alpha as host; the others get an
        // empty list and an empty host.
        config.expectedRoles = scenario == DesktopAutomationScenario::groupCallCap
            ? QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}
            : QStringList{};
        config.hostRole = scenario == DesktopAutomationScenario::groupCallCap ? QStringLiteral("alpha") : QString();
        config.groupTitle = QStringLiteral("Stand Core");
        session.uin = QStringLiteral("100001");
        session.deviceId = QStringLiteral("device-1");
        session.sessionId = QStringLiteral("session-1");
        // Must equal the session's uin, since the fake uses it to decide whether this role has
        // joined a room.
        services->ownUin = session.uin;
    }

    AutomationRunner &runner()
    {
        if (!_runner) {
            // Exit codes are collected and the process goes on, so a test can check both the code
            // and how often exit was requested.
            seams.exit = [this](int code) { exitCodes.append(code); };
            seams.startedAtMs = QDateTime::currentMSecsSinceEpoch();
            seams.callSwitches = [] { return QStringLiteral(" forceRelay=true forceTurns=false diagnostics=false"); };
            _runner = std::make_unique<AutomationRunner>(config, seams);
        }
        return *_runner;
    }

    void start() { runner().attachServices(services, session); }

    // Another role's state file as that instance would write it now (or `ageMs` earlier).
    void writePeerState(const QString &role, const QString &phase, const QJsonObject &extra = {},
                        qint64 ageMs = 0) const
    {
        OrderedJsonObject state;
        // The format takes microseconds, hence the factor: at 1,000,000 ms with an age of 5,000
        // the value is 995,000,000.
        state.insert(u"phase", phase)
            .insert(u"timestamp", AutomationTimestamp::format((QDateTime::currentMSecsSinceEpoch() - ageMs) * 1000));
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            state.insert(it.key(), it.value());
        }
        // Lets a peer's state be written even before the runner has created the folder.
        AutomationRunFolder(config.rootDir, config.role).ensureDirectories();
        AutomationRunFolder::writeJsonAtomically(AutomationRunFolder(config.rootDir, role).statePath(role), state);
    }

    QJsonObject readJson(const QString &path) const
    {
        // A file that doesn't exist reads as empty and gives an empty object, so phase() is an
        // empty string until a state has been written.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QJsonObject ownState() const
    {
        return readJson(AutomationRunFolder(config.rootDir, config.role).statePath(config.role));
    }
    QJsonObject ownReport() const
    {
        return readJson(AutomationRunFolder(config.rootDir, config.role).reportPath(config.role));
    }
    QString phase() const { return ownState().value(QLatin1String("phase")).toString(); }
    QString trace() const
    {
        QFile file(AutomationRunFolder(config.rootDir, config.role).tracePath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    ScopedFakeClock clock;
    QTemporaryDir root;
    DesktopAutomationConfig config;
    // Set before the first runner(); the exit, start time and call switches are the test's own.
    AutomationRunnerSeams seams;
    AccountSession session;
    std::shared_ptr<FakeAutomationServices> services = std::make_shared<FakeAutomationServices>();
    QList<int> exitCodes;

private:
    // Declared last and so destroyed first, while the clock, the folder and the exit list its
    // seams refer to still exist.
    std::unique_ptr<AutomationRunner> _runner;
};
