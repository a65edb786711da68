#pragma once

#include <QString>

// The tasks screen's texts in the active language (AppLocalizations installs the translation).
// English is the source; the Russian forms live in the translation files.
namespace TasksTexts {

QString tasks();
// "Tasks: " and the parent's title.
QString tasksOf(const QString &parentTitle);
QString chats();
QString mine();
QString fromMe();
QString overdueTab();
QString closed();
QString search();
QString clear();
QString cancel();
QString noTasksYet();
QString nothingAssigned();
QString nothingSet();
QString noOverdue();
QString noClosed();
QString nothingFound();
QString tryAnotherQuery();
QString overdueStatus();
QString inProgress();
QString done();
QString canceled();
QString open();
QString owner();
QString assignee();
QString openToClaim();
QString noDeadline();
QString takeInWork();
QString task();
QString create();
QString createTask();
QString me();
QString ok();
// The same in both languages.
QString uinLabel(const QString &uin);

} // namespace TasksTexts
