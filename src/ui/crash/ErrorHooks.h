#pragma once

class CrashReportingService;
class QQmlEngine;

// Routes the errors nobody handled to crash reports: the QML engine's warnings (with the file,
// line and column as the place) and the exceptions of tasks started with startDetached (with the
// task's name as the place). Warnings are still printed; neither ends the process.
namespace ErrorHooks {

void install(QQmlEngine &engine, CrashReportingService &reports);

} // namespace ErrorHooks
