#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

// Where errors of tasks that nobody awaits end up (the crash reports, once they exist).
using UncaughtAsyncErrorHandler = std::function<void(const QString &where, const QString &what)>;

void installUncaughtAsyncErrorHandler(UncaughtAsyncErrorHandler handler);
void reportUncaughtAsyncError(const QString &where, std::exception_ptr error);

// Text of an exception: "Bad state: ..." for state errors, the message for the project's own, what() otherwise.
QString describeException(std::exception_ptr error);

// Starts a task that nobody awaits; an exception it throws goes to the uncaught-error handler.
void startDetached(QCoro::Task<> task, const QString &where);
