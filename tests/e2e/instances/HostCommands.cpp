/*
 * Runs JSON commands against the live object tree of a window and hands each answer to the
 * caller's callback. The dispatcher picks a branch by `cmd`; most branches find an object by name
 * and path, then read, write or call it through Qt's meta-object system and answer at once. The
 * lookup helpers throw CommandError when a command cannot be run, and the dispatcher turns that
 * into a failure answer. Waiting commands go into a shared list with a deadline instead, and a
 * timer looks at them again until the condition holds or the time is up, so they need a running
 * event loop.
 */
#include "HostCommands.h"

#include "HostInput.h"
#include "HostJson.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QWindow>

#include <array>
#include <stdexcept>
#include <utility>

namespace {

// A condition that comes and goes between two looks is not noticed, and a time-out is answered at
// the first look after the deadline, not exactly on it.
constexpr int pollIntervalMs = 50;
constexpr int defaultTimeoutMs = 30000;

QJsonObject success(const QJsonValue &value)
{
    return {{QStringLiteral("ok"), true}, {QStringLiteral("value"), value}};
}

// A command that cannot be run as asked; its text is the answer's error.
struct CommandError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Being noreturn, it may end a function that returns a value, as in `_invoke`, and callers may use
// what they checked right after it.
[[noreturn]] void fail(const QString &text)
{
    throw CommandError(text.toStdString());
}

// Numbers count as equal by value, however JSON holds them (whole or not).
bool same(const QJsonValue &left, const QJsonValue &right)
{
    return left.isDouble() && right.isDouble() ? left.toDouble() == right.toDouble() : left == right;
}

// Only items have a visibility; any other QObject counts as shown. For items this is the effective
// visibility, so one inside a hidden parent counts as hidden.
bool shown(const QObject *object)
{
    const auto *item = qobject_cast<const QQuickItem *>(object);
    return !item || item->isVisible();
}

// Objects under `root` by both trees: the visual one (delegates, pushed pages) and the owning one
// (popups, view-models, objects declared in QML).
void collectNamed(QObject *object, const QString &name, QSet<QObject *> &seen, QList<QObject *> &found)
{
    // An item is often both a visual and an owned child of the same parent; without the set it
    // would be found twice, and its whole subtree walked twice.
    if (!object || seen.contains(object)) {
        return;
    }
    // The object is taken before its children and visual children before owned ones. `findNamed`
    // relies on this order when it prefers the later match.
    seen.insert(object);
    if (object->objectName() == name) {
        found.append(object);
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            collectNamed(child, name, seen, found);
        }
    }
    const auto children = object->children();
    for (QObject *child : children) {
        collectNamed(child, name, seen, found);
    }
}

// Whether the object's own properties hold these values.
bool holds(const QObject *object, const QJsonObject &values)
{
    // With no values asked the loop does not run and the object passes, so a command without
    // `select` keeps every match.
    for (auto it = values.begin(); it != values.end(); ++it) {
        // `property` also sees dynamic properties. An unknown name gives an invalid variant, which
        // counts as a mismatch and not as an error.
        const QVariant value = object->property(it.key().toLatin1().constData());
        if (!value.isValid() || !same(HostJson::fromVariant(value), it.value())) {
            return false;
        }
    }
    return true;
}

// Filters by `select` first and looks at visibility afterwards, so a hidden object that fits wins
// over a shown one that does not. Returns null when nothing fits.
QObject *findNamed(QObject *root, const QString &name, const QJsonObject &select = {})
{
    QSet<QObject *> seen;
    QList<QObject *> found;
    collectNamed(root, name, seen, found);
    found.removeIf([&select](const QObject *object) { return !holds(object, select); });
    // Walks from the back to get the last shown match: of A hidden, B shown, C hidden it returns
    // B; were all three hidden, the fallback below would return C.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        if (shown(*it)) {
            return *it;
        }
    }
    return found.isEmpty() ? nullptr : found.constLast();
}

// A declared property wins over an object of that name. When the property holds a null pointer the
// result is null, with no search by name afterwards. The search starts at the object itself, so a
// step can also name the object it stands on.
QObject *step(QObject *object, const QString &name)
{
    const int index = object->metaObject()->indexOfProperty(name.toLatin1().constData());
    if (index >= 0) {
        const QVariant value = object->metaObject()->property(index).read(object);
        // Tells a property of another type, such as a number or a text, from one that may hold an
        // object but is null now; the caller reports the second case.
        if (!value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            fail(QStringLiteral("property %1 of %2 holds no object").arg(name, QString::fromLatin1(object->metaObject()->className())));
        }
        return value.value<QObject *>();
    }
    return findNamed(object, name);
}

} // namespace

HostCommands::HostCommands(QQuickWindow *window, QObject *parent)
    : QObject(parent), _window(window)
{
    // The timer is only set up here; `_wait` starts it and `_poll` stops it when nothing is left
    // to wait for.
    _pollTimer.setInterval(pollIntervalMs);
    connect(&_pollTimer, &QTimer::timeout, this, &HostCommands::_poll);
}

// Defined here because the header only declares QWindow, and the unique_ptr needs the complete
// type to delete it.
HostCommands::~HostCommands() = default;

namespace {

// The object a command names (see the class comment).
QObject *resolve(QQuickWindow *window, const QJsonObject &command)
{
    // The window is kept in a QPointer, which turns null when the window is destroyed; a waiting
    // command can still be looked at after that.
    if (!window) {
        fail(QStringLiteral("the program has no window"));
    }
    const QString target = command.value(QStringLiteral("target")).toString();
    // Without a target the steps start at the window's content item, and `select` is not read.
    QObject *object = target.isEmpty() ? window->contentItem()
                                       : findNamed(window->contentItem(), target, command.value(QStringLiteral("select")).toObject());
    if (!object) {
        fail(QStringLiteral("no object named %1").arg(target));
    }
    // A missing path and an empty one differ: missing means one step to `viewModel`, while ""
    // splits into no steps and leaves the target itself.
    const QString path = command.contains(QStringLiteral("path")) ? command.value(QStringLiteral("path")).toString()
                                                                   : QStringLiteral("viewModel");
    for (const QString &name : path.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        QObject *next = step(object, name);
        // Checked at each step, because the next one reads the meta-object of this result. The
        // message names the step that failed, not the whole path.
        if (!next) {
            fail(QStringLiteral("%1 of %2 is not there").arg(name, target));
        }
        object = next;
    }
    return object;
}

// The model still belongs to the program; the pointer is only for use within the running command.
QAbstractItemModel *resolveModel(QQuickWindow *window, const QJsonObject &command)
{
    auto *model = qobject_cast<QAbstractItemModel *>(resolve(window, command));
    if (!model) {
        fail(QStringLiteral("%1 is no list model").arg(command.value(QStringLiteral("path")).toString()));
    }
    return model;
}

// Throws for an undeclared name, so callers can read, write or ask the type of the result without
// checking it.
QMetaProperty propertyOf(const QObject *object, const QString &name)
{
    const int index = object->metaObject()->indexOfProperty(name.toLatin1().constData());
    if (index < 0) {
        fail(QStringLiteral("%1 has no property %2").arg(QString::fromLatin1(object->metaObject()->className()), name));
    }
    return object->metaObject()->property(index);
}

// Each row as an object of the asked roles ("bubble.text" reads text inside the bubble role); all
// roles when none are asked.
QJsonArray readRows(const QAbstractItemModel &model, QStringList roles)
{
    const auto names = model.roleNames();
    if (roles.isEmpty()) {
        for (const QByteArray &name : names) {
            roles.append(QString::fromLatin1(name));
        }
    }
    QJsonArray rows;
    // Only top-level rows and their first column are read. Roles are looked up row by row, so an
    // empty model gives an empty array whatever roles were asked.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        QJsonObject values;
        for (const QString &role : roles) {
            const QString roleName = role.section(QLatin1Char('.'), 0, 0);
            // A lookup from name to id in a table keyed by id; -1 marks a name the model does not
            // have.
            const int id = names.key(roleName.toLatin1(), -1);
            if (id < 0) {
                fail(QStringLiteral("the list has no role %1").arg(roleName));
            }
            const QJsonValue whole = HostJson::fromVariant(model.data(index, id));
            // The value is stored under the full dotted name, so "bubble.text" reads the role
            // `bubble`, then `text` inside it, and stays one flat key. A role without a dot has an
            // empty rest, for which `at` returns the whole value. If the inner key is missing, the
            // value is undefined and the row gets no such key.
            values.insert(role, HostJson::at(whole, role.section(QLatin1Char('.'), 1)));
        }
        rows.append(values);
    }
    return rows;
}

// All conditions must hold, and an empty `where` matches any row.
bool matches(const QJsonObject &row, const QJsonObject &where)
{
    for (auto it = where.begin(); it != where.end(); ++it) {
        // A dotted condition is a flat key when its role was read by that name, but has to be
        // followed into the role when whole roles were read, so both forms are tried.
        const QJsonValue value = row.contains(it.key()) ? row.value(it.key()) : HostJson::at(row, it.key());
        if (!same(value, it.value())) {
            return false;
        }
    }
    return true;
}

// With roles ["id"] and a condition on "bubble.text" the result is ["id", "bubble.text"]; without
// the addition `matches` would find no value to compare. With no roles the list has to stay empty,
// since `readRows` takes that as all of them.
QStringList rolesOf(const QJsonObject &command)
{
    QStringList roles;
    for (const QJsonValue &role : command.value(QStringLiteral("roles")).toArray()) {
        roles.append(role.toString());
    }
    // Asked roles come with what the condition reads; no roles asked gives every whole role.
    const QJsonObject where = command.value(QStringLiteral("where")).toObject();
    for (auto it = where.begin(); it != where.end(); ++it) {
        if (!roles.isEmpty() && !roles.contains(it.key())) {
            roles.append(it.key());
        }
    }
    return roles;
}

QString compact(const QJsonValue &value)
{
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
    if (value.isObject()) {
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    // QJsonDocument takes only an array or an object, so a plain value is wrapped in an array and
    // the brackets are cut off again: 5 becomes [5], then 5, and a text keeps its quotes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

// The answer is built before `reply` is entered, so a command that throws on the way has not been
// answered yet and gets its failure from the handler at the end. The waiting branches give `reply`
// away instead, and it must not be used here after that.
void HostCommands::handle(const QJsonObject &command, Reply reply)
{
    const QString name = command.value(QStringLiteral("cmd")).toString();
    try {
        if (name == QLatin1String("invoke")) {
            reply(_invoke(command));
        } else if (name == QLatin1String("get")) {
            reply(_get(command));
        } else if (name == QLatin1String("set")) {
            reply(_set(command));
        } else if (name == QLatin1String("rows")) {
            reply(_rows(command));
        } else if (name == QLatin1String("waitFor")) {
            _wait(command, std::move(reply));
        } else if (name == QLatin1String("activate") || name == QLatin1String("deactivate")) {
            if (!_window) {
                fail(QStringLiteral("the program has no window"));
            }
            if (name == QLatin1String("activate")) {
                _window->requestActivate();
            } else {
                // Made at the first deactivation and kept for later ones.
                if (!_elsewhere) {
                    _elsewhere = std::make_unique<QWindow>();
                    _elsewhere->setGeometry(0, 0, 1, 1);
                }
                _elsewhere->show();
                _elsewhere->requestActivate();
            }
            // Asking for activation only sends a request that the window system grants later, so
            // the answer is left to a wait. Deactivating becomes a waitFor with `windowActive`
            // false, which `_check` handles in its first branch.
            _wait({{QStringLiteral("cmd"), QStringLiteral("waitFor")},
                   {QStringLiteral("windowActive"), name == QLatin1String("activate")},
                   {QStringLiteral("timeoutMs"), command.value(QStringLiteral("timeoutMs")).toInt(defaultTimeoutMs)}},
                  std::move(reply));
        } else if (HostMedia::handles(name)) {
            reply(_media.answer(name, resolve(_window, command), _window));
        } else if (HostInput::handles(name)) {
            reply(_input(command));
        } else if (name == QLatin1String("opened")) {
            reply(success(_opened));
        } else if (name == QLatin1String("grab")) {
            const QString path = command.value(QStringLiteral("path")).toString();
            if (path.isEmpty() || !_window->grabWindow().save(path, "PNG")) {
                fail(QStringLiteral("cannot save the window's picture to \"%1\"").arg(path));
            }
            reply(success(path));
        } else {
            reply(HostJson::failure(QStringLiteral("unknown command %1").arg(name)));
        }
    } catch (const CommandError &error) {
        reply(HostJson::failure(QString::fromStdString(error.what())));
    }
}

// Entries gather in the order of the calls, and the `opened` command reads them without clearing
// the list.
void HostCommands::recordOpened(const QString &program, const QStringList &arguments)
{
    _opened.append(QJsonObject{{QStringLiteral("program"), program},
                               {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}});
}

// Takes the first method that fits by name and number of arguments. Types play no part in the
// choice, so an argument that cannot be converted fails the command and no further overload is
// tried. Inherited methods are searched too.
QJsonObject HostCommands::_invoke(const QJsonObject &command) const
{
    QObject *object = resolve(_window, command);
    const QByteArray method = command.value(QStringLiteral("method")).toString().toLatin1();
    const QJsonArray arguments = command.value(QStringLiteral("args")).toArray();
    // QMetaMethod::invoke takes ten arguments at most, which is also the size of the array below.
    if (arguments.size() > 10) {
        fail(QStringLiteral("at most 10 arguments"));
    }
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        if (candidate.name() != method || candidate.parameterCount() != arguments.size()) {
            continue;
        }
        QVariantList values;
        for (int p = 0; p < arguments.size(); ++p) {
            const auto value = HostJson::toParameter(arguments.at(p), candidate.parameterMetaType(p));
            if (!value) {
                fail(QStringLiteral("argument %1 of %2 cannot be a %3")
                         .arg(p)
                         .arg(QString::fromLatin1(method), QString::fromLatin1(candidate.parameterMetaType(p).name())));
            }
            values.append(*value);
        }
        // Entries left empty mean no argument. The others only point into `values`, so they are
        // made once that list is complete, and it has to live until the call returns.
        std::array<QGenericArgument, 10> generic{};
        for (int p = 0; p < values.size(); ++p) {
            generic[p] = QGenericArgument(values[p].metaType().name(), values[p].constData());
        }
        const QMetaType returnType = candidate.returnMetaType();
        // Storage of the return type for the call to write into. A void method has none: the
        // variant stays invalid and the answer's value becomes null.
        QVariant result = returnType.id() == QMetaType::Void ? QVariant() : QVariant(returnType);
        const QGenericReturnArgument returned =
            result.isValid() ? QGenericReturnArgument(returnType.name(), result.data()) : QGenericReturnArgument();
        // A direct call runs before `invoke` returns, so `result` is filled when it is read below;
        // a queued call could not give a value back.
        if (!candidate.invoke(object, Qt::DirectConnection, returned, generic[0], generic[1], generic[2], generic[3],
                              generic[4], generic[5], generic[6], generic[7], generic[8], generic[9])) {
            fail(QStringLiteral("%1 could not be called").arg(QString::fromLatin1(method)));
        }
        return success(HostJson::fromVariant(result));
    }
    fail(QStringLiteral("%1 has no method %2 taking %3 arguments")
             .arg(QString::fromLatin1(meta->className()), QString::fromLatin1(method))
             .arg(arguments.size()));
}

QJsonObject HostCommands::_get(const QJsonObject &command) const
{
    QObject *object = resolve(_window, command);
    return success(HostJson::fromVariant(propertyOf(object, command.value(QStringLiteral("property")).toString()).read(object)));
}

QJsonObject HostCommands::_set(const QJsonObject &command) const
{
    QObject *object = resolve(_window, command);
    const QMetaProperty target = propertyOf(object, command.value(QStringLiteral("property")).toString());
    const auto value = HostJson::toParameter(command.value(QStringLiteral("value")), target.metaType());
    // The write also fails for a read-only property.
    if (!value || !target.write(object, *value)) {
        fail(QStringLiteral("%1 could not be set").arg(QString::fromLatin1(target.name())));
    }
    // Read back from the object, so the answer shows what the setter made of the value, which need
    // not be the value sent.
    return success(HostJson::fromVariant(target.read(object)));
}

// Every row is answered; a `where` in the command would only add its roles, not filter.
QJsonObject HostCommands::_rows(const QJsonObject &command) const
{
    return success(readRows(*resolveModel(_window, command), rolesOf(command)));
}

QJsonObject HostCommands::_input(const QJsonObject &command) const
{
    if (!_window) {
        fail(QStringLiteral("the program has no window"));
    }
    try {
        // Input that cannot be used arrives as std::invalid_argument and is answered here. A
        // CommandError from the lookup is no such exception and passes on to `handle`.
        return success(HostInput::run(*_window, command, [this](const QJsonObject &named) { return resolve(_window, named); }));
    } catch (const std::invalid_argument &error) {
        return HostJson:: failure(QString::fromStdString(error.what()));
    }
}

// One look at a condition, without waiting. The kind is chosen by the keys present: `windowActive`
// first, then `where`, then a property. `seen` is the text a time-out reports.
HostCommands::Check HostCommands::_check(const QJsonObject &command) const
{
    if (command.contains(QStringLiteral("windowActive"))) {
        // A destroyed window counts as inactive, so waiting for inactivity succeeds then.
        const bool active = _window && _window->isActive();
        return {active == command.value(QStringLiteral("windowActive")).toBool(), active, active ? QStringLiteral("active") : QStringLiteral("inactive")};
    }
    if (command.contains(QStringLiteral("where"))) {
        const QJsonArray rows = readRows(*resolveModel(_window, command), rolesOf(command));
        const QJsonObject where = command.value(QStringLiteral("where")).toObject();
        const bool absent = command.value(QStringLiteral("absent")).toBool();
        for (int i = 0; i < rows.size(); ++i) {
            if (matches(rows.at(i).toObject(), where)) {
                // With `absent`, one matching row is enough to say not yet, and that row is what a
                // time-out shows.
                if (absent) {
                    return {false, {}, compact(rows.at(i))};
                }
                return {true, QJsonObject{{QStringLiteral("index"), i}, {QStringLiteral("row"), rows.at(i)}}, {}};
            }
        }
        // No row matched: that fulfils `absent`, with null as the value, and otherwise leaves the
        // whole list as the last thing seen.
        return {absent, QJsonValue::Null, compact(rows)};
    }
    QObject *object = resolve(_window, command);
    const QJsonValue value = HostJson::fromVariant(propertyOf(object, command.value(QStringLiteral("property")).toString()).read(object));
    // `notEquals` decides when both keys are given.
    const bool wanted = command.contains(QStringLiteral("notEquals")) ? !same(value, command.value(QStringLiteral("notEquals")))
                                                                      : same(value, command.value(QStringLiteral("equals")));
    return {wanted, value, compact(value)};
}

void HostCommands::_wait(const QJsonObject &command, Reply reply)
{
    // The time runs from here. With 0 the condition still gets one look, and -1 never expires.
    _waiting.append({command, QDeadlineTimer(command.value(QStringLiteral("timeoutMs")).toInt(defaultTimeoutMs)), std::move(reply)});
    if (!_pollTimer.isActive()) {
        _pollTimer.start();
    }
    // Looks at once, so a condition that already holds is answered before this returns, without
    // waiting for the first tick.
    _poll();
}

void HostCommands::_poll()
{
    // Answers may run commands of their own, so the list is taken before it is worked through.
    const QList<Waiting> waiting = std::exchange(_waiting, {});
    for (const Waiting &entry : waiting) {
        Check check;
        QString error;
        try {
            check = _check(entry.command);
        } catch (const CommandError &failed) {
            // Kept and not answered, because the object may still appear; a later look that
            // succeeds forgets it.
            error = QString::fromStdString(failed.what());
        }
        // Tested before the deadline, so a condition that holds at the last look succeeds even
        // when the time has just run out.
        if (check.met) {
            entry.reply(success(check.value));
        } else if (entry.deadline.hasExpired()) {
            entry.reply(HostJson::failure(QStringLiteral("timed out; last seen: %1").arg(error.isEmpty() ? check.seen : error)));
        } else {
            // Goes back with its first deadline, so looking again does not lengthen the wait.
            _waiting.append(entry);
        }
    }
    // The member is tested, not the list worked through, since an answer may have added a new wait
    // that still needs the timer.
    if (_waiting.isEmpty()) {
        _pollTimer.stop();
    }
}
