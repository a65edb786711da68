/*
 * Picks where the date and time pickers open and joins their answers into one deadline, to the
 * minute.
 */
#include "ui/widgets/TaskDeadlinePicker.h"

#include <algorithm>

QDate TaskDeadlinePicker::startDate() const
{
    const QDate wanted = _current ? _current->date() : _now.date();
    // A deadline already past opens on today, the first date allowed.
    return std::clamp(wanted, firstDate(), lastDate());
}

QTime TaskDeadlinePicker::startTime() const
{
    const QTime time = _current ? _current->time() : _now.time();
    return QTime(time.hour(), time.minute());
}

QDateTime TaskDeadlinePicker::resolve(QDate date, std::optional<QTime> time)
{
    const QTime picked = time ? QTime(time->hour(), time->minute()) : QTime(23, 59);
    return QDateTime(date, picked);
}
