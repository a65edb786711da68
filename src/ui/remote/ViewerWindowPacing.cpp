/*
 * Sets Qt's redraw idle time to zero through the process environment, keeping a value already
 * there.
 */
#include "ui/remote/ViewerWindowPacing.h"

#include <QtGlobal>

namespace ViewerWindowPacing {

namespace {

constexpr char idleTimeVariable[] = "QT_QPA_UPDATE_IDLE_TIME";

} // namespace

void drawWithoutIdleTime()
{
    if (!qEnvironmentVariableIsSet(idleTimeVariable)) {
        qputenv(idleTimeVariable, "0");
    }
}

} // namespace ViewerWindowPacing
