#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

// The deadline rules of the composer, the task dialog and the tasks screen: a date from today to
// 1 January five years on, then a time; a cancelled time picker means 23:59 of the picked date.
// Immutable: made for one pick at one moment.
class TaskDeadlinePicker
{
public:
    TaskDeadlinePicker(QDateTime now, std::optional<QDateTime> current) : _now(std::move(now)), _current(std::move(current)) {}

    QDate firstDate() const { return _now.date(); }
    QDate lastDate() const { return QDate(_now.date().year() + 5, 1, 1); }
    // Where the date picker opens: the current deadline, else today (kept inside the range).
    QDate startDate() const;
    // Where the time picker opens: the current deadline's hour and minute, else now's.
    QTime startTime() const;
    // The deadline for a picked date and time (none: the time picker was cancelled).
    static QDateTime resolve(QDate date, std::optional<QTime> time);

private:
    QDateTime _now;
    std::optional<QDateTime> _current;
};
