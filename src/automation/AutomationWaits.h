#pragma once

#include "automation/AutomationRecorder.h"
#include "automation/AutomationServices.h"

#include <QCoroTask>
#include <QJsonObject>

#include <chrono>
#include <functional>

// The runner's waits, on Clock::instance(): for another role's state file, polled every 500 ms,
// and for the own call or remote desktop session, on their feeds. Every value seen of the own call
// or session becomes the recorder's last one.
class AutomationWaits
{
public:
    using StateCondition = std::function<bool(const QJsonObject &)>;
    template<typename T>
    using SnapshotCondition = std::function<bool(const std::optional<T> &)>;

    static constexpr std::chrono::milliseconds pollInterval{500};
    static constexpr std::chrono::milliseconds defaultPeerTimeout{90'000};
    static constexpr std::chrono::milliseconds defaultCallTimeout{90'000};
    static constexpr std::chrono::milliseconds remoteDesktopTimeout{180'000};

    // startedAtMs: when this instance started, by the system clock; a state written before that
    // less a wait's time-out is left over from an earlier run and counts as not written.
    AutomationWaits(AutomationRecorder &recorder, AutomationServices *services, qint64 startedAtMs);

    // The role's state once the condition holds. Fails at once when the role's state is "failed",
    // and with a time-out when the condition does not hold in time.
    QCoro::Task<QJsonObject> waitForRoleState(QString role, QString what, StateCondition condition,
                                              std::chrono::milliseconds timeout) const;
    // The same for the role this one pairs with.
    QCoro::Task<QJsonObject> waitForPeerState(StateCondition condition, QString what,
                                              std::chrono::milliseconds timeout = defaultPeerTimeout) const;

    QCoro::Task<std::optional<ActiveCallSession>>
    waitForCallSnapshot(SnapshotCondition<ActiveCallSession> condition, QString what, bool emptyAcceptable = false,
                        std::chrono::milliseconds timeout = defaultCallTimeout) const;
    QCoro::Task<std::optional<RdSessionSnapshot>>
    waitForRemoteDesktopSnapshot(QString what, SnapshotCondition<RdSessionSnapshot> condition,
                                 bool emptyAcceptable = false) const;

    // A peer is ready once it has written "ready" (or anything after it) with its UIN: before that
    // its chat service is not yet listening.
    static bool isPeerReady(const QJsonObject &state);

private:
    QString _timeoutText(const QString &what) const;
    bool _isFresh(const QJsonObject &state, std::chrono::milliseconds timeout) const;

    AutomationRecorder &_recorder;
    AutomationServices *_services;
    qint64 _startedAtMs;
};
