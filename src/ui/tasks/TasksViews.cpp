/*
 * Enters the tasks screen's QML file in the view registry under "TasksScreen".
 */
#include "ui/tasks/TasksViews.h"

#include "ui/shell/ViewRegistry.h"

#include <QUrl>

void registerTasksViews()
{
    ViewRegistry::instance().registerView(QStringLiteral("TasksScreen"), QUrl(QStringLiteral("qrc:/Talvo/Tasks/TasksScreen.qml")));
}
