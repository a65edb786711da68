/*
 * Dispatches host channel calls by method name to an X11InputInjector. Arguments arrive as loosely
 * typed variants, so small helpers check type and range first and throw HostMethodException on a
 * mismatch. The injector throws the same type, so the caller sees bad input and display failures
 * alike. The handler itself holds no state beyond the shared injector, which tracks the held keys
 * and buttons.
 */
#include "remote/X11RemoteHostHandler.h"

#include "remote/DesktopHostChannels.h"
#include "remote/HostMethodChannel.h"
#include "remote/RdPeerNumbers.h"
#include "remote/X11InputInjector.h"

#include <QVariantMap>

#include <climits>
#include <optional>

namespace {

// The numbers are the values received in "eventType". They are cast from arbitrary integers, so
// each use must also deal with values outside the enumerators.
enum class MouseEventType { move = 0, buttonDown = 1, buttonUp = 2, wheel = 3 };
enum class KeyEventType { down = 0, up = 1 };

// The map argument of a method; a host failure otherwise.
QVariantMap mapArgument(const QString &method, const QVariant &argument)
{
    if (argument.typeId() != QMetaType::QVariantMap) {
        throw HostMethodException(method + QStringLiteral(" takes a map"));
    }
    return argument.toMap();
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// There is no range check: a fraction outside 0 to 1, or one that is not finite, passes and is
// settled by moveTo().
double realField(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!isNumber(value)) {
        throw HostMethodException(QStringLiteral("Missing or malformed ") + key);
    }
    return value.toDouble();
}

// A whole number within [min, max] (a real without a fraction counts); the fallback when absent or
// null.
int integerField(const QVariantMap &map, const QString &key, int min, int max,
                 std::optional<int> fallback = std::nullopt)
{
    const QVariant value = map.value(key);
    // The fallback covers only a missing or null value; one that is present but malformed or out
    // of range still throws. Without a fallback, absence throws too.
    if ((!value.isValid() || value.isNull()) && fallback) {
        return *fallback;
    }
    // Going through double loses nothing, since it represents every int exactly. With a range of 0
    // to 3, 3.0 gives 3, while 2.5 and 4 are refused.
    const auto number = isNumber(value) ? RdPeerNumbers::exact(value.toDouble(), min, max) : std::nullopt;
    if (!number) {
        throw HostMethodException(QStringLiteral("Missing or malformed ") + key);
    }
    return int(*number);
}

} // namespace

X11RemoteHostHandler::X11RemoteHostHandler(std::shared_ptr<X11InputInjector> injector) : _injector(std::move(injector))
{}

QVariant X11RemoteHostHandler::operator()(const QString &method, const QVariant &argument) const
{
    if (method == QLatin1String("injectMouseEvent")) {
        _injectMouseEvent(mapArgument(method, argument));
        return {};
    }
    if (method == QLatin1String("injectKeyEvent")) {
        _injectKeyEvent(mapArgument(method, argument));
        return {};
    }
    // Accepted as a success without looking at the argument.
    if (method == QLatin1String("configureHostCompanionInput")) {
        return {};
    }
    if (method == QLatin1String("toggleFullscreen")) {
        return _injector->toggleFullscreen();
    }
    HostMethodChannel::notImplemented(DesktopHostChannels::remoteName, method);
}

void X11RemoteHostHandler::_injectMouseEvent(const QVariantMap &event) const
{
    // Position and type are read before anything is sent, so a malformed one leaves the pointer
    // where it was. Button and wheel fields are read after the move.
    const double x = realField(event, QStringLiteral("x"));
    const double y = realField(event, QStringLiteral("y"));
    const auto type = MouseEventType(integerField(event, QStringLiteral("eventType"), INT_MIN, INT_MAX));
    // Every event happens where the viewer's pointer is.
    _injector->moveTo(x, y);
    switch (type) {
    case MouseEventType::move:
        break;
    case MouseEventType::buttonDown:
        // A missing button means 1. The range admits 0, but pressButton() refuses it.
        _injector->pressButton(integerField(event, QStringLiteral("button"), 0, 3, 1));
        break;
    case MouseEventType::buttonUp: {
        // A viewer names the button still held after the release, 0 when none is.
        const int button = integerField(event, QStringLiteral("button"), 0, 3, 1);
        if (button == 0) {
            _injector->releaseAllButtons();
        } else {
            _injector->releaseButton(button);
        }
        break;
    }
    case MouseEventType::wheel:
        // A missing delta is 0 and turns nothing. The full int range is admitted because
        // turnWheel() limits the steps itself.
        _injector->turnWheel(integerField(event, QStringLiteral("scrollDelta"), INT_MIN, INT_MAX, 0));
        break;
    default:
        throw HostMethodException(QStringLiteral("Unknown mouse event type"));
    }
}

void X11RemoteHostHandler::_injectKeyEvent(const QVariantMap &event) const
{
    // Both fields are checked before any key is sent. A code within 0 to 255 can still lack a key,
    // in which case sendKey() throws.
    const int virtualKey = integerField(event, QStringLiteral("virtualKey"), 0, 255);
    const auto type = KeyEventType(integerField(event, QStringLiteral("eventType"), INT_MIN, INT_MAX));
    if (type != KeyEventType::down && type != KeyEventType::up) {
        throw HostMethodException(QStringLiteral("Unknown key event type"));
    }
    _injector->sendKey(virtualKey, type == KeyEventType::down);
}
