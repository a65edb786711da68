#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QObject;
class QQuickWindow;

// The instance host's input commands, delivered to the program's window as the window system
// would deliver them:
// - close: the window's close request (the program may refuse it); answers whether it closed.
// - mouse {target, path, x, y, action: press | release | click | move, button: left | right |
//   middle}: at the item's point (its centre without x and y); answers the point on the screen.
// - click {target, path}: a left click at the centre of the named item, which must be shown and
//   enabled; Flickables holding it scroll it into view first. Answers true.
// - wheel {target, path, x, y, dy}: one notch up (dy 1) or down (dy -1) at the item's point.
// - key {target, path, keycode, key, text, action: press | release | click}: to the focused item,
//   the named one taking the focus first; `keycode` is the X keycode the key's native scan code
//   carries on X, `key` the Qt key.
// Items are named as for the other commands; `path` is "" (the target itself) when not given.
namespace HostInput {

// Whether `name` is one of these commands.
bool handles(const QString &name);

// The named object, by the host's addressing; throws as the host's own commands do.
using Resolve = std::function<QObject *(const QJsonObject &command)>;

// The command's answer value; throws std::invalid_argument for a command that cannot be run.
QJsonValue run(QQuickWindow &window, const QJsonObject &command, const Resolve &resolve);

} // namespace HostInput
