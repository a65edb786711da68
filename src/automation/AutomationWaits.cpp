/*
 * Suspends a scenario until another role's state file, or the own call or remote desktop snapshot,
 * meets a condition, and throws a TimeoutException when that takes too long. State files are
 * polled in a loop. Snapshot waits share one template, in which a feed listener and a timer both
 * aim at the same Completer and the first to complete it decides the outcome. The recorder is
 * handed each evaluated snapshot before the condition is tested, so it also learns of those that
 * did not pass.
 */
#include "automation/AutomationWaits.h"

#include "automation/AutomationTimestamp.h"
#include "net/TimeoutException.h"
#include "platform/Clock.h"
#include "platform/Completer.h"
#include "platform/StateError.h"

#include <memory>

namespace {

// Subscribes, evaluates the current value at once, then each event, until one passes the condition
// or the time-out fires. Every value evaluated goes to `seen` first.
template<typename T>
QCoro::Task<std::optional<T>>
waitForSnapshot(std::function<std::optional<T>()> current,
                std::function<Subscription(std::function<void(const std::optional<T> &)>)> subscribe,
                std::function<void(const std::optional<T> &)> seen,
                std::function<bool(const std::optional<T> &)> condition, bool emptyAcceptable,
                std::chrono::milliseconds timeout, QString timeoutText)
{
    // The listener and the timer each hold a copy while this coroutine awaits the original, so the
    // copies have to share one completion.
    Completer<std::optional<T>> done;
    auto evaluate = [done, seen, condition, emptyAcceptable](const std::optional<T> &value) mutable {
        // An event that comes after the deciding one is dropped here: it neither reaches `seen`
        // nor completes a second time.
        if (done.isCompleted()) {
            return;
        }
        seen(value);
        // Unless emptyAcceptable is set, an empty value never gets to the condition, which may
        // then dereference its argument unchecked. With it set, the condition has to cope with an
        // empty value.
        if ((value || emptyAcceptable) && condition(value)) {
            done.complete(value);
        }
    };
    // Subscribing comes before reading the current value; the other way round, a change between
    // the two steps would be missed.
    Subscription subscription = subscribe(evaluate);
    evaluate(current());
    const auto timer = Clock::instance().schedule(timeout, [done, timeoutText, timeout]() mutable {
        done.completeError(TimeoutException(timeoutText, timeout));
    });
    // Gives the first value that passed, or throws the timer's TimeoutException if that came
    // first.
    auto result = co_await done;
    subscription.cancel();
    co_return result;
}

} // namespace

// Neither the recorder nor the services are owned, so both have to outlive this object and its
// unfinished waits. Waits for a role's state use the recorder alone; the snapshot waits
// dereference the services pointer.
AutomationWaits::AutomationWaits(AutomationRecorder &recorder, AutomationServices *services, qint64 startedAtMs)
    : _recorder(recorder), _services(services), _startedAtMs(startedAtMs)
{}

bool AutomationWaits::isPeerReady(const QJsonObject &state)
{
    // Any phase outside this list counts as ready once "uin" is a string, so a new phase that
    // precedes readiness has to be added here.
    static const QStringList beforeReady{QStringLiteral("provisioning"), QStringLiteral("recovering_seed_session"),
                                         QStringLiteral("provisioned")};
    return state.value(QLatin1String("uin")).isString()
        && !beforeReady.contains(state.value(QLatin1String("phase")).toString());
}

bool AutomationWaits::_isFresh(const QJsonObject &state, std::chrono::milliseconds timeout) const
{
    const auto writtenAt = AutomationTimestamp::parseMs(state.value(QLatin1String("timestamp")).toString());
    // The allowance lets in a peer that wrote its state shortly before this instance started. With
    // a start at 1,000,000 ms and a time-out of 90,000 ms, states from 910,000 ms on count. A
    // missing or unreadable time stamp is never fresh.
    return writtenAt && *writtenAt >= _startedAtMs - timeout.count();
}

QCoro::Task<QJsonObject> AutomationWaits::waitForRoleState(QString role, QString what, StateCondition condition,
                                                           std::chrono::milliseconds timeout) const
{
    Clock &clock = Clock::instance();
    const qint64 deadline = clock.nowMs() + timeout.count();
    // The deadline is tested before each read, so a time-out of zero throws without reading the
    // file at all.
    while (clock.nowMs() < deadline) {
        const auto state = _recorder.folder().readRoleState(role);
        if (state && _isFresh(*state, timeout)) {
            // Tested before the condition, so that a condition which a failed state would also
            // meet cannot hide the failure, and the caller need not sit out the time-out.
            if (state->value(QLatin1String("phase")).toString() == QLatin1String("failed")) {
                const QJsonValue error = state->value(QLatin1String("error"));
                throw StateError(QStringLiteral("Peer ") + role + QStringLiteral(" failed while waiting for ") + what
                                 + QStringLiteral(": ")
                                 + (error.isString() ? error.toString() : QStringLiteral("unknown error")));
            }
            if (condition(*state)) {
                co_return *state;
            }
        }
        co_await clock.sleep(pollInterval);
    }
    throw TimeoutException(QStringLiteral("Timed out waiting for ") + what + QStringLiteral(" from ") + role
                               + QStringLiteral("."),
                           timeout);
}

QCoro::Task<QJsonObject> AutomationWaits::waitForPeerState(StateCondition condition, QString what,
                                                           std::chrono::milliseconds timeout) const
{
    QString role = _recorder.config().otherRoleName();
    co_return co_await waitForRoleState(std::move(role), std::move(what), std::move(condition), timeout);
}

QCoro::Task<std::optional<ActiveCallSession>>
AutomationWaits::waitForCallSnapshot(SnapshotCondition<ActiveCallSession> condition, QString what, bool emptyAcceptable,
                                     std::chrono::milliseconds timeout) const
{
    // Every argument of the awaited call is a local: GCC 12 may destroy temporaries of a co_await
    // expression twice.
    AutomationServices *services = _services;
    AutomationRecorder *recorder = &_recorder;
    std::function<std::optional<ActiveCallSession>()> current = [services] { return services->activeCall(); };
    std::function<Subscription(std::function<void(const std::optional<ActiveCallSession> &)>)> subscribe =
        [services](auto listener) { return services->onCallStateChanged(std::move(listener)); };
    std::function<void(const std::optional<ActiveCallSession> &)> seen =
        [recorder](const std::optional<ActiveCallSession> &call) { recorder->holdCall(call); };
    QString timeoutText = _timeoutText(what);
    co_return co_await waitForSnapshot<ActiveCallSession>(std::move(current), std::move(subscribe), std::move(seen),
                                                          std::move(condition), emptyAcceptable, timeout,
                                                          std::move(timeoutText));
}

QCoro::Task<std::optional<RdSessionSnapshot>>
AutomationWaits::waitForRemoteDesktopSnapshot(QString what, SnapshotCondition<RdSessionSnapshot> condition,
                                              bool emptyAcceptable) const
{
    // Built like waitForCallSnapshot(), but on the remote desktop feed and with a fixed time-out
    // of 180 s. Mind that `what` comes before the condition here and after it there.
    AutomationServices *services = _services;
    AutomationRecorder *recorder = &_recorder;
    std::function<std::optional<RdSessionSnapshot>()> current = [services] {
        return services->remoteDesktopSnapshot();
    };
    std::function<Subscription(std::function<void(const std::optional<RdSessionSnapshot> &)>)> subscribe =
        [services](auto listener) { return services->onRemoteDesktopStateChanged(std::move(listener)); };
    std::function<void(const std::optional<RdSessionSnapshot> &)> seen =
        [recorder](const std::optional<RdSessionSnapshot> &snapshot) { recorder->holdRemoteDesktop(snapshot); };
    QString timeoutText = _timeoutText(what);
    co_return co_await waitForSnapshot<RdSessionSnapshot>(std::move(current), std::move(subscribe), std::move(seen),
                                                          std::move(condition), emptyAcceptable, remoteDesktopTimeout,
                                                          std::move(timeoutText));
}

QString AutomationWaits::_timeoutText(const QString &what) const
{
    // The role in brackets is this instance's own, as in "Timed out waiting for an active call
    // (caller).", whereas waitForRoleState() names the role it waits for.
    return QStringLiteral("Timed out waiting for ") + what + QStringLiteral(" (") + _recorder.config().role
        + QStringLiteral(").");
}
