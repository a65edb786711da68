/*
 * Holds the draft of one task while its dialog is open. The constructor first settles on an
 * assignee the drop-down can show; after that each edit changes one field and emits changed(), on
 * which the bound properties are read again. The deadline's range and opening values are worked
 * out by a TaskDeadlinePicker at each read. confirm() or cancel() ends the dialog once with
 * finished(), and whether a result is there tells the two apart.
 */
#include "ui/widgets/TaskComposeDialogViewModel.h"

#include "platform/Clock.h"
#include "ui/widgets/TaskDeadlinePicker.h"

#include <QCoreApplication>

namespace {

QString translated(const char *text) { return QCoreApplication::translate("TaskComposeDialog", text); }

bool offers(const QList<TaskAssigneeChoice> &choices, qint64 uin)
{
    return std::any_of(choices.begin(), choices.end(), [uin](const TaskAssigneeChoice &choice) { return choice.uin == uin; });
}

} // namespace

TaskComposeDialogViewModel::TaskComposeDialogViewModel(TaskComposeOptions options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _title(_options.initialTitle)
    , _description(_options.initialDescription)
    , _assignee(_options.initialAssignee)
    , _dueAt(_options.initialDueAt)
{
    const auto &choices = _options.choices;
    // Without choices the drop-down is hidden, so the initial assignee is kept whatever it is.
    // With choices 5 and 7, an initial 9 and no open-to-claim row, the assignee becomes 5, the
    // first row.
    const bool shownAsIs = !_assignee ? _options.openToClaimAllowed || choices.isEmpty() : offers(choices, *_assignee);
    if (!choices.isEmpty() && !shownAsIs) {
        _assignee = _options.openToClaimAllowed ? std::nullopt : std::optional(choices.first().uin);
    }
}

void TaskComposeDialogViewModel::setTitle(const QString &title)
{
    if (_title != title) {
        _title = title;
        Q_EMIT changed();
    }
}

void TaskComposeDialogViewModel::setDescription(const QString &description)
{
    if (_description != description) {
        _description = description;
        Q_EMIT changed();
    }
}

QStringList TaskComposeDialogViewModel::assigneeEntries() const
{
    QStringList entries;
    if (_options.openToClaimAllowed) {
        entries.append(translated("Open to claim"));
    }
    for (const TaskAssigneeChoice &choice : _options.choices) {
        entries.append(choice.label);
    }
    return entries;
}

int TaskComposeDialogViewModel::assigneeIndex() const
{
    // The open-to-claim row, when there is one, takes row 0 and moves the choices down by one:
    // choice 2 is then row 3. assigneeEntries() and setAssigneeIndex() must keep the same order.
    const int offset = _options.openToClaimAllowed ? 1 : 0;
    if (!_assignee) {
        return 0;
    }
    for (int i = 0; i < _options.choices.size(); ++i) {
        if (_options.choices.at(i).uin == *_assignee) {
            return i + offset;
        }
    }
    // Reached only when there are no choices: the constructor and setAssigneeIndex() otherwise
    // leave an assignee that is in the list.
    return 0;
}

void TaskComposeDialogViewModel::setAssigneeIndex(int index)
{
    const int offset = _options.openToClaimAllowed ? 1 : 0;
    // An index outside the rows, such as the -1 of a drop-down with no selection, leaves the
    // assignee alone. Two choices and the open-to-claim row allow 0 to 2.
    if (index < 0 || index >= _options.choices.size() + offset) {
        return;
    }
    _assignee = index < offset ? std::nullopt : std::optional(_options.choices.at(index - offset).uin);
    Q_EMIT changed();
}

QString TaskComposeDialogViewModel::deadlineText() const
{
    return _dueAt ? QLocale().toString(*_dueAt, QStringLiteral("d.MM.yyyy HH:mm")) : translated("No deadline");
}

// A picker stands for one moment, so each read makes a new one from the clock.
QDate TaskComposeDialogViewModel::firstDate() const { return TaskDeadlinePicker(Clock::instance().now(), _dueAt).firstDate(); }

QDate TaskComposeDialogViewModel::lastDate() const { return TaskDeadlinePicker(Clock::instance().now(), _dueAt).lastDate(); }

QDate TaskComposeDialogViewModel::startDate() const { return TaskDeadlinePicker(Clock::instance().now(), _dueAt).startDate(); }

int TaskComposeDialogViewModel::startHour() const { return TaskDeadlinePicker(Clock::instance().now(), _dueAt).startTime().hour(); }

int TaskComposeDialogViewModel::startMinute() const
{
    return TaskDeadlinePicker(Clock::instance().now(), _dueAt).startTime().minute();
}

QVariantMap TaskComposeDialogViewModel::texts() const
{
    return {{QStringLiteral("title"), translated("Title")},         {QStringLiteral("assignee"), translated("Assignee")},
            {QStringLiteral("description"), translated("Description")}, {QStringLiteral("deadline"), translated("Deadline")},
            {QStringLiteral("set"), translated("Set")},             {QStringLiteral("clear"), translated("Clear")},
            {QStringLiteral("cancel"), translated("Cancel")}};
}

void TaskComposeDialogViewModel::setDeadline(QDate date, int hour, int minute)
{
    // An invalid date keeps the deadline that was set before.
    if (!date.isValid()) {
        return;
    }
    _dueAt = TaskDeadlinePicker::resolve(date, QTime(hour, minute));
    Q_EMIT changed();
}

void TaskComposeDialogViewModel::setDeadlineWithoutTime(QDate date)
{
    if (!date.isValid()) {
        return;
    }
    _dueAt = TaskDeadlinePicker::resolve(date, std::nullopt);
    Q_EMIT changed();
}

void TaskComposeDialogViewModel::clearDeadline()
{
    _dueAt.reset();
    Q_EMIT changed();
}

void TaskComposeDialogViewModel::confirm()
{
    const QString title = _title.trimmed();
    // A blank title leaves the dialog open; once finished, a second press cannot replace the
    // result or emit again.
    if (title.isEmpty() || _finished) {
        return;
    }
    const QString description = _description.trimmed();
    // Stored before finished() is emitted, so that whoever handles the signal can already read
    // result(). A description of only spaces becomes none.
    _result = TaskDraftResult{title, description.isEmpty() ? std::nullopt : std::optional(description), _assignee, _dueAt};
    _finished = true;
    Q_EMIT finished();
}

void TaskComposeDialogViewModel::cancel()
{
    // _result is left as it is: none for a real cancel, and still the confirmed draft if confirm()
    // came first.
    if (!_finished) {
        _finished = true;
        Q_EMIT finished();
    }
}
