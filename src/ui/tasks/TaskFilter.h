#pragma once

#include "db/LocalConversation.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The four tabs of the tasks screen, in their order.
enum class TaskFilter { mine, fromMe, overdue, closed };

// What the tasks screen decides about one task (a conversation of type 3), as plain rules over
// the stored row, the user's UIN and the moment "now".
namespace TaskFilters {

inline const QList<TaskFilter> all{TaskFilter::mine, TaskFilter::fromMe, TaskFilter::overdue, TaskFilter::closed};

// Whether the tab shows the task (the search aside): mine and fromMe hold open tasks assigned to or
// set by the user, overdue every overdue task, closed every closed one.
bool accepts(TaskFilter filter, const LocalConversation &task, const QString &ownUin, qint64 nowMs);
// The text a query searches: title, description, owner and assignee UIN, parent title and id.
QString searchText(const LocalConversation &task, const std::optional<QString> &parentTitle);
// Every word of the query occurs in the search text; a blank query matches every task.
bool matchesSearch(const LocalConversation &task, const QString &query, const std::optional<QString> &parentTitle);

// Nobody assigned and not closed: anyone may take it.
bool openToClaim(const LocalConversation &task);
// The user set it or is assigned to it.
bool mayOpen(const LocalConversation &task, const QString &ownUin);
// The statuses the user may choose from the row's menu: open, in progress, done, and canceled for
// the owner; none for a task open to claim or one the user may not open.
QList<int> statusChoices(const LocalConversation &task, const QString &ownUin);

QString statusLabel(int status);
// "Overdue" for an overdue task, else its status.
QString statusLabel(const LocalConversation &task, qint64 nowMs);
QString roleLabel(const LocalConversation &task, const QString &ownUin);
// The title, or "#" and the id.
QString rowTitle(const LocalConversation &task);
// Status, role, deadline and the parent's title when there is one, joined with " · ".
QString subtitle(const LocalConversation &task, const QString &ownUin, const QString &parentTitle, qint64 nowMs,
                 const QLocale &locale);

} // namespace TaskFilters
