#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// How big a soak is and which faults it puts on the way: the same seed gives the same run of
// actions and faults (the timing of the programs may still differ).
struct SoakPlan
{
    quint32 seed = 0;
    // Messages sent in all, by all devices together.
    int messages = 300;
    // A fault drawn at random this often; zero for one fault of each kind spread over the run.
    std::chrono::milliseconds faultEvery{0};
};

// What a soak found. Lost, doubled, unreadable and missing count (message, device) pairs.
struct SoakFigures
{
    int sent = 0;
    int faults = 0;
    int lost = 0;
    int doubled = 0;
    int unreadable = 0;
    // Messages the server holds for a device's account that the device has not stored once every
    // device has synced for the last time, found by the server's sequence numbers rather than by
    // what the soak sent (so a message sent by the soak counts both here and as lost).
    int missing = 0;
    // Deletes for everyone that a device still shows which was away (killed, or its connection
    // down) when the delete was made: counted apart, not as failures.
    int deletesMissedWhileAway = 0;
    // The same for edits: the text before the edit, on a device away when it was made.
    int editsMissedWhileAway = 0;
    qint64 wallMs = 0;
    // Every failed check, in words; the run holds when this is empty.
    QStringList problems;

    QString summary() const
    {
        return QStringLiteral("messages sent %1, faults injected %2, lost %3, doubled %4, unreadable %5, "
                              "missing %6, deletes missed while away %7, edits missed while away %8, wall time %9 s")
            .arg(sent)
            .arg(faults)
            .arg(lost)
            .arg(doubled)
            .arg(unreadable)
            .arg(missing)
            .arg(deletesMissedWhileAway)
            .arg(editsMissedWhileAway)
            .arg(double(wallMs) / 1000.0, 0, 'f', 1);
    }
};
