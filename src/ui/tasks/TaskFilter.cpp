/*
 * Decides from a task's stored row, the user's UIN and a given moment which tabs show the task,
 * what the user may do with it and how its row reads. The functions keep no state and take the
 * moment as an argument, so a caller can judge all rows by the same one. The rules build on each
 * other: openToClaim and mayOpen decide statusChoices, and the status and role labels become parts
 * of the subtitle.
 */
#include "ui/tasks/TaskFilter.h"

#include "db/SearchQueryMatcher.h"
#include "ui/tasks/TasksTexts.h"

namespace TaskFilters {

namespace {

// Status numbers as the stored row holds them; the view model repeats the 2 for claiming, so the
// two must agree.
constexpr int statusOpen = 1;
constexpr int statusInProgress = 2;
constexpr int statusDone = 3;
constexpr int statusCanceled = 4;

// An empty UIN matches nobody, so while the user's own UIN is empty, a task without owner or
// assignee is not taken for theirs.
bool is(const std::optional<QString> &uin, const QString &ownUin) { return uin && !uin->isEmpty() && *uin == ownUin; }

bool hasAssignee(const LocalConversation &task) { return task.taskAssigneeUin() && !task.taskAssigneeUin()->isEmpty(); }

} // namespace

bool accepts(TaskFilter filter, const LocalConversation &task, const QString &ownUin, qint64 nowMs)
{
    switch (filter) {
    case TaskFilter::mine:
        return is(task.taskAssigneeUin(), ownUin) && !task.isClosedTask();
    case TaskFilter::fromMe:
        return is(task.taskOwnerUin(), ownUin) && !task.isClosedTask();
    case TaskFilter::overdue:
        return task.isOverdueTask(nowMs);
    case TaskFilter::closed:
        return task.isClosedTask();
    }
    return false;
}

QString searchText(const LocalConversation &task, const std::optional<QString> &parentTitle)
{
    // The spaces keep neighbouring fields from running together, and the id as text lets a query
    // of 42 find task 42.
    return QStringList{task.title().value_or(QString()), task.taskDescription().value_or(QString()),
                       task.taskOwnerUin().value_or(QString()), task.taskAssigneeUin().value_or(QString()),
                       parentTitle.value_or(QString()), QString::number(task.conversationId())}
        .join(u' ');
}

bool matchesSearch(const LocalConversation &task, const QString &query, const std::optional<QString> &parentTitle)
{
    return query.trimmed().isEmpty() || SearchQueryMatcher::matches(searchText(task, parentTitle), query);
}

bool openToClaim(const LocalConversation &task) { return !hasAssignee(task) && !task.isClosedTask(); }

bool mayOpen(const LocalConversation &task, const QString &ownUin)
{
    return is(task.taskOwnerUin(), ownUin) || is(task.taskAssigneeUin(), ownUin);
}

QList<int> statusChoices(const LocalConversation &task, const QString &ownUin)
{
    // A task open to claim has no choices, even for its owner. Otherwise an assignee gets 1, 2 and
    // 3, and the owner gets 4 as well.
    if (openToClaim(task) || !mayOpen(task, ownUin)) {
        return {};
    }
    QList<int> choices{statusOpen, statusInProgress, statusDone};
    if (is(task.taskOwnerUin(), ownUin)) {
        choices.append(statusCanceled);
    }
    return choices;
}

QString statusLabel(int status)
{
    switch (status) {
    case statusInProgress:
        return TasksTexts::inProgress();
    case statusDone:
        return TasksTexts::done();
    case statusCanceled:
        return TasksTexts::canceled();
    default:
        return TasksTexts::open();
    }
}

QString statusLabel(const LocalConversation &task, qint64 nowMs)
{
    return task.isOverdueTask(nowMs) ? TasksTexts::overdueStatus() : statusLabel(task.taskStatus().value_or(statusOpen));
}

QString roleLabel(const LocalConversation &task, const QString &ownUin)
{
    if (is(task.taskOwnerUin(), ownUin)) {
        return TasksTexts::owner();
    }
    if (is(task.taskAssigneeUin(), ownUin)) {
        return TasksTexts::assignee();
    }
    if (openToClaim(task)) {
        return TasksTexts::openToClaim();
    }
    // For anyone else the row names the assignee, or the owner of a closed task that nobody was
    // assigned to.
    return TasksTexts::uinLabel(hasAssignee(task) ? *task.taskAssigneeUin() : task.taskOwnerUin().value_or(QString()));
}

QString rowTitle(const LocalConversation &task)
{
    const QString title = task.title().value_or(QString());
    return title.isEmpty() ? QStringLiteral("#") + QString::number(task.conversationId()) : title;
}

QString subtitle(const LocalConversation &task, const QString &ownUin, const QString &parentTitle, qint64 nowMs,
                 const QLocale &locale)
{
    const auto due = task.taskDueAt();
    QStringList parts{statusLabel(task, nowMs), roleLabel(task, ownUin),
                      due ? locale.toString(due->toLocalTime(), QStringLiteral("d.MM.yyyy HH:mm")) : TasksTexts::noDeadline()};
    if (!parentTitle.isEmpty()) {
        parts.append(parentTitle);
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace TaskFilters
