#pragma once

#include "HostMedia.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QQuickWindow;
class QWindow;

// The commands the instance host answers, on the program's own window. A command names its
// object by `target`, the objectName of an item or object anywhere under the window (pages on the
// navigator's stack, views in the shell's and home screen's slots, dialogs; a shown one wins over
// a hidden one, a later one over an earlier one; `select` keeps only those whose own properties
// hold the given values), and `path`, dotted steps from there: each a property holding an object
// or else the objectName of an object under it. Without a path the object is the target's
// `viewModel`.
//
// Commands (each a JSON object with "cmd"; times in milliseconds, 30000 when not given):
// - invoke {target, path, method, args: [...]}: calls an invokable method or slot with as many
//   arguments; JSON becomes the parameter types (text for addresses, an array of paths for a list
//   of addresses). Answers the return value.
// - get / set {target, path, property[, value]}: the property's value (after setting it).
// - rows {target, path, roles: [...]}: the list model's rows, each an object of the asked roles;
//   "bubble.text" reads inside a role; no roles gives every whole role.
// - waitFor {target, path, property, equals | notEquals, timeoutMs}: once it holds, the value.
// - waitFor {target, path, where: {role: value}, roles, absent, timeoutMs}: once a row matches
//   (or, with absent, none does), {index, row}.
// - activate / deactivate {timeoutMs}: the window takes or gives up the activation (to another
//   window of the host); answers once it has.
// - frames, pixel: see HostMedia.
// - close, mouse, click, wheel, key: input as the window system gives it (see HostInput).
// - opened: the files handed to the system's opener so far, [{program, arguments}].
// - grab {path}: the window as it shows now, saved there as PNG.
// Values: enumerators by name, value types as objects of their properties, objects as
// {class, objectName}. A missing object or property only fails a waitFor at its time-out.
class HostCommands final : public QObject
{
    Q_OBJECT
public:
    using Reply = std::function<void(const QJsonObject &answer)>;

    explicit HostCommands(QQuickWindow *window, QObject *parent = nullptr);
    ~HostCommands() override;

    // Answers once, now or when a waiting command ends: {"ok": true, "value": …} or
    // {"ok": false, "error": "…"}.
    void handle(const QJsonObject &command, Reply reply);

    // A file the program handed to the system's opener, as the opener got it.
    void recordOpened(const QString &program, const QStringList &arguments);

private:
    struct Waiting
    {
        QJsonObject command;
        QDeadlineTimer deadline;
        Reply reply;
    };
    // The outcome of one look at a waited-for condition.
    struct Check
    {
        bool met = false;
        QJsonValue value;
        QString seen;
    };

    QJsonObject _invoke(const QJsonObject &command) const;
    QJsonObject _get(const QJsonObject &command) const;
    QJsonObject _set(const QJsonObject &command) const;
    QJsonObject _rows(const QJsonObject &command) const;
    QJsonObject _input(const QJsonObject &command) const;
    Check _check(const QJsonObject &command) const;
    void _wait(const QJsonObject &command, Reply reply);
    void _poll();

    QPointer<QQuickWindow> _window;
    // Another window of this process: activating it takes the activation away from the program's.
    std::unique_ptr<QWindow> _elsewhere;
    QList<Waiting> _waiting;
    QTimer _pollTimer;
    QJsonArray _opened;
    HostMedia _media;
};
