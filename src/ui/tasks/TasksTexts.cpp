/*
 * Gives the tasks screen its texts by looking up an English source string in the translation
 * context "TasksTexts" at each call. Nothing is cached, so a caller gets a new language by asking
 * again. The source strings are the lookup keys: changing one here but not in the translation
 * files leaves that text in English.
 */
#include "ui/tasks/TasksTexts.h"

#include <QCoreApplication>

namespace TasksTexts {

namespace {

// The second argument tells equal source strings apart: "Overdue" is looked up once as a tab and
// once as a status, which may need different word forms.
QString tr(const char *text, const char *which = nullptr) { return QCoreApplication::translate("TasksTexts", text, which); }

} // namespace

QString tasks() { return tr("Tasks"); }
// The trailing space is part of the lookup key; the title is appended as it is.
QString tasksOf(const QString &parentTitle) { return tr("Tasks: ") + parentTitle; }
QString chats() { return tr("Chats"); }
QString mine() { return tr("Mine"); }
QString fromMe() { return tr("From me"); }
QString overdueTab() { return tr("Overdue", "tab"); }
QString closed() { return tr("Closed"); }
QString search() { return tr("Search"); }
QString clear() { return tr("Clear"); }
QString cancel() { return tr("Cancel"); }
QString noTasksYet() { return tr("No tasks yet"); }
QString nothingAssigned() { return tr("Nothing is assigned to you here yet."); }
QString nothingSet() { return tr("You have not assigned any tasks yet."); }
QString noOverdue() { return tr("No overdue tasks right now."); }
QString noClosed() { return tr("No closed tasks yet."); }
QString nothingFound() { return tr("Nothing found"); }
QString tryAnotherQuery() { return tr("Try another query."); }
QString overdueStatus() { return tr("Overdue", "status"); }
QString inProgress() { return tr("In progress"); }
QString done() { return tr("Done"); }
QString canceled() { return tr("Canceled"); }
QString open() { return tr("Open"); }
QString owner() { return tr("Owner"); }
QString assignee() { return tr("Assignee"); }
QString openToClaim() { return tr("Open to claim"); }
QString noDeadline() { return tr("No deadline"); }
QString takeInWork() { return tr("Take in work"); }
QString task() { return tr("Task"); }
QString create() { return tr("Create"); }
QString createTask() { return tr("Create Task"); }
QString me() { return tr("Me"); }
QString ok() { return tr("OK"); }
QString uinLabel(const QString &uin) { return QStringLiteral("UIN ") + uin; }

} // namespace TasksTexts
