/*
 * Derives a task's closed and overdue states from its stored fields.
 */
#include "db/LocalConversation.h"

#include "platform/Clock.h"

bool LocalConversation::isClosedTask() const
{
    return _fields.type == typeTask && (_fields.taskStatus == 3 || _fields.taskStatus == 4);
}

bool LocalConversation::isOverdueTask() const
{
    return isOverdueTask(Clock::instance().nowMs());
}

bool LocalConversation::isOverdueTask(qint64 nowMs) const
{
    // The comparison is strict: a task due at 1000 is overdue at 1001, not at 1000.
    return _fields.type == typeTask && !isClosedTask() && _fields.taskDueAtMs.has_value()
        && *_fields.taskDueAtMs < nowMs;
}
