/*
 * Turns the viewer's JSON messages into mouse and key injections on the host. The feed's
 * subscription hands each text to _handleRaw, which picks a handler by the message's "t"; the
 * handler checks the numbers, applies the rate limits, updates what is held and ends in _inject.
 * From there a detached coroutine makes the call, so nothing here waits for its outcome. The
 * record of held keys and buttons and of the last pointer position exists for dispose(), which
 * must stop the feed before it releases them.
 */
#include "remote/RemoteDesktopInputHandler.h"

#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "remote/HostMethodChannel.h"
#include "remote/RdPeerNumbers.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <optional>

// What the handler's injections have met so far; shared with the calls still on their way.
struct RemoteDesktopInputHandler::Health
{
    // Set by the first call that finds no channel; _inject reads it and from then on starts no
    // more calls.
    bool channelMissing = false;
    // Affects logging alone: after other failures, injections keep being sent.
    bool failureLogged = false;
};

namespace {

// These numbers travel to the host code as "eventType", so reordering or renumbering them changes
// what is injected.
enum MouseEventType { mouseMove = 0, mouseDown = 1, mouseUp = 2, mouseWheel = 3 };
enum KeyEventType { keyDown = 0, keyUp = 1 };

// An unreadable message: dropped without a trace.
struct Unreadable
{};

// A missing key reads as undefined, so it is refused just like a string or null. The throw ends in
// _handleRaw, which drops the message.
double number(const QJsonObject &message, const QString &key)
{
    const QJsonValue value = message.value(key);
    if (!value.isDouble()) {
        throw Unreadable();
    }
    return value.toDouble();
}

// Windows virtual-key codes run from 1 to 254.
int keyCode(const QJsonObject &message)
{
    // The range is checked while the value is still a double, because converting an out-of-range
    // double to an integer is undefined in C++.
    const auto code = RdPeerNumbers::exact(number(message, QStringLiteral("k")), 1, 254);
    if (!code) {
        throw Unreadable();
    }
    return int(*code);
}

// A pressed button's code as the viewer sends it (1 when missing); none for anything else.
std::optional<int> buttonCode(const QJsonObject &message)
{
    // Missing and null count as button 1, while a wrong type or a value outside 0 to 3 gives none:
    // {"b":2} yields 2, {"b":"2"} yields none.
    const QJsonValue value = message.value(QStringLiteral("b"));
    if (value.isUndefined() || value.isNull()) {
        return 1;
    }
    const auto code = value.isDouble() ? RdPeerNumbers::exact(value.toDouble(), 0, 3) : std::nullopt;
    return code ? std::optional(int(*code)) : std::nullopt;
}

// As the viewer sent it; the fallback when missing or null.
QVariant passedOn(const QJsonObject &message, const QString &key, const QVariant &fallback)
{
    // The type is not checked here, so a string or an object reaches the host code as the matching
    // QVariant.
    const QJsonValue value = message.value(key);
    return value.isUndefined() || value.isNull() ? fallback : value.toVariant();
}

// Everything is taken by value: the coroutine's frame then owns the channel and the health record,
// and a call still under way can outlive the handler, as the releases sent from its destructor
// may.
QCoro::Task<> callWithoutWaiter(std::shared_ptr<HostMethodChannel> channel,
                                std::shared_ptr<RemoteDesktopInputHandler::Health> health, QString method,
                                QVariantMap argument)
{
    // No exception may leave this coroutine, since no caller awaits it.
    try {
        co_await channel->invoke(method, argument);
    } catch (const HostChannelMissingException &error) {
        // Several calls can be on their way before the first one finds the channel missing; the
        // check keeps them to one log line.
        if (!health->channelMissing) {
            health->channelMissing = true;
            qCWarning(logRd).noquote() << QStringLiteral("rd input injection unavailable: ")
                    + logText(error.describe());
        }
    } catch (...) {
        if (!std::exchange(health->failureLogged, true)) {
            qCWarning(logRd).noquote() << QStringLiteral("rd input injection failed: ")
                    + logText(describeException(std::current_exception()));
        }
    }
}

} // namespace

// Subscribing happens in the body, when all members are built. The callback holds a bare this, so
// the subscription must be cancelled before the handler goes away.
RemoteDesktopInputHandler::RemoteDesktopInputHandler(EventStream<QString> inputFeed,
                                                     std::shared_ptr<HostMethodChannel> channel, Clock &clock)
    : _channel(std::move(channel)), _clock(clock), _health(std::make_shared<Health>())
{
    _subscription = inputFeed.subscribe([this](const QString &text) { _handleRaw(text); });
}

RemoteDesktopInputHandler::~RemoteDesktopInputHandler()
{
    dispose();
}

void RemoteDesktopInputHandler::dispose()
{
    // Cancelled first, so that no further message can record a new held key or button after the
    // release.
    _subscription.cancel();
    _releaseHeld();
}

// Both records are emptied by the exchange before anything is injected, so a second run, such as
// the destructor's after an explicit dispose(), finds nothing to release.
void RemoteDesktopInputHandler::_releaseHeld()
{
    // The viewer is gone: whatever it still held would stay down for everyone at the host.
    for (const auto &[key, pressedAtMs] : std::exchange(_heldKeys, {})) {
        _inject(QStringLiteral("injectKeyEvent"),
                {{QStringLiteral("virtualKey"), key},
                 {QStringLiteral("eventType"), int(keyUp)},
                 {QStringLiteral("modifiers"), 0}});
    }
    // One event with button 0 lets go of all buttons at once: with 1 and 3 held, a single mouseUp
    // is sent, at the last known pointer position.
    if (!std::exchange(_heldButtons, {}).empty()) {
        _inject(QStringLiteral("injectMouseEvent"),
                {{QStringLiteral("x"), _lastX},
                 {QStringLiteral("y"), _lastY},
                 {QStringLiteral("eventType"), int(mouseUp)},
                 {QStringLiteral("button"), 0}});
    }
}

// The position is remembered for _releaseHeld, whose mouseUp has no message to take coordinates
// from.
void RemoteDesktopInputHandler::_injectPointer(double x, double y, QVariantMap event)
{
    _lastX = x;
    _lastY = y;
    event.insert(QStringLiteral("x"), x);
    event.insert(QStringLiteral("y"), y);
    _inject(QStringLiteral("injectMouseEvent"), event);
}

void RemoteDesktopInputHandler::_handleRaw(const QString &text)
{
    // Text that does not parse gives a null document, whose object() is empty; "t" is then
    // undefined and the check below drops it.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue type = document.object().value(QStringLiteral("t"));
    if (!document.isObject() || !type.isString()) {
        return;
    }
    const QJsonObject message = document.object();
    const QString kind = type.toString();
    try {
        if (kind == QLatin1String("mm")) {
            _handleMouseMove(message);
        } else if (kind == QLatin1String("md")) {
            _handleMouseButton(message, mouseDown);
        } else if (kind == QLatin1String("mu")) {
            _handleMouseButton(message, mouseUp);
        } else if (kind == QLatin1String("ms")) {
            _handleMouseScroll(message);
        } else if (kind == QLatin1String("kd")) {
            _handleKeyDown(message);
        } else if (kind == QLatin1String("ku")) {
            _handleKeyUp(message);
        }
    } catch (const Unreadable &) {}
}

void RemoteDesktopInputHandler::_handleMouseMove(const QJsonObject &message)
{
    // Measured from the last move that passed: after one at 1000, a move at 1010 is dropped and
    // one at 1016 passes. The final position of a fast motion is not made up for later.
    const qint64 now = _clock.nowMs();
    if (now - _lastMoveMs < moveInterval.count()) {
        return;
    }
    // Counts for the limit even when the rest of the message proves unreadable.
    _lastMoveMs = now;
    // Both coordinates are read before _injectPointer runs, so an unreadable one leaves the
    // remembered position as it was.
    _injectPointer(number(message, QStringLiteral("x")), number(message, QStringLiteral("y")),
                   {{QStringLiteral("eventType"), int(mouseMove)}});
}

void RemoteDesktopInputHandler::_handleMouseButton(const QJsonObject &message, int eventType)
{
    // Everything is read and checked before _heldButtons changes; a dropped message must not alter
    // what counts as held.
    const double x = number(message, QStringLiteral("x"));
    const double y = number(message, QStringLiteral("y"));
    const auto button = buttonCode(message);
    if (!button) {
        throw Unreadable();
    }
    // A release names the button it lets go, 0 for all of them.
    if (eventType == mouseDown) {
        // A press with code 0 names no single button: it is passed on but not recorded as held.
        if (*button != 0) {
            _heldButtons.insert(*button);
        }
    } else if (*button == 0) {
        _heldButtons.clear();
    } else {
        _heldButtons.erase(*button);
    }
    _injectPointer(x, y, {{QStringLiteral("eventType"), eventType}, {QStringLiteral("button"), *button}});
}

void RemoteDesktopInputHandler::_handleMouseScroll(const QJsonObject &message)
{
    // A missing or null "dy" still sends a wheel event, with 0 steps. Larger turns are cut to the
    // limit, so 10 becomes 3 and -10 becomes -3.
    const QJsonValue dy = message.value(QStringLiteral("dy"));
    const auto steps = dy.isUndefined() || dy.isNull()
        ? std::optional<qint64>(0)
        : RdPeerNumbers::clamped(number(message, QStringLiteral("dy")), -maxWheelSteps, maxWheelSteps);
    if (!steps) {
        throw Unreadable();
    }
    _injectPointer(number(message, QStringLiteral("x")), number(message, QStringLiteral("y")),
                   {{QStringLiteral("eventType"), int(mouseWheel)}, {QStringLiteral("scrollDelta"), int(*steps)}});
}

void RemoteDesktopInputHandler::_handleKeyDown(const QJsonObject &message)
{
    // Dropped repeats do not move the stored time: after a press at 1000, one at 1020 is dropped
    // and one at 1033 passes. Each key has its own time, so other keys are not delayed.
    const int key = keyCode(message);
    const qint64 now = _clock.nowMs();
    const auto held = _heldKeys.find(key);
    if (held != _heldKeys.end() && now - held->second < keyRepeatInterval.count()) {
        return;
    }
    _heldKeys[key] = now;
    _inject(QStringLiteral("injectKeyEvent"),
            {{QStringLiteral("virtualKey"), key},
             {QStringLiteral("eventType"), int(keyDown)},
             {QStringLiteral("modifiers"), passedOn(message, QStringLiteral("m"), 0)}});
}

void RemoteDesktopInputHandler::_handleKeyUp(const QJsonObject &message)
{
    // The release is sent even when no press of this key was recorded.
    const int key = keyCode(message);
    const QVariant modifiers = passedOn(message, QStringLiteral("m"), 0);
    // Its next press is a new one, not a repeat.
    _heldKeys.erase(key);
    _inject(QStringLiteral("injectKeyEvent"),
            {{QStringLiteral("virtualKey"), key},
             {QStringLiteral("eventType"), int(keyUp)},
             {QStringLiteral("modifiers"), modifiers}});
}

void RemoteDesktopInputHandler::_inject(const QString &method, const QVariantMap &argument)
{
    // Checked at each send, because the flag is set later by a call that was already on its way.
    if (_health->channelMissing) {
        return;
    }
    startDetached(callWithoutWaiter(_channel, _health, method, argument), QStringLiteral("rd.inputInjection"));
}
