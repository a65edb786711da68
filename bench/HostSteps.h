#pragma once

#include "InstanceHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <stdexcept>
#include <string>

// Steps a benchmark that drives program instances takes: any failure ends the run with its step.
namespace HostSteps {

// Runs the event loop (the development server serves meanwhile) for the time.
inline void spin(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
}

inline void require(const HostAnswer &answer, const char *step)
{
    if (!answer.ok) {
        throw std::runtime_error(std::string(step) + ": " + answer.error.toStdString());
    }
}

inline void require(bool ok, const char *step)
{
    if (!ok) {
        throw std::runtime_error(step);
    }
}

} // namespace HostSteps
