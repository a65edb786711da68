#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

// Runs a program to its end as a child process without blocking the event loop, feeding it
// standard input and collecting both output streams.
class ChildProcess
{
public:
    struct Outcome
    {
        bool started = false;
        QString startError;   // why it could not be started (not found, not executable)
        bool crashed = false; // ended by a signal rather than by exiting
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    // Never throws for the child's own failures: the outcome says what happened.
    static QCoro::Task<Outcome> run(QString program, QStringList arguments, QByteArray input = {});
};
