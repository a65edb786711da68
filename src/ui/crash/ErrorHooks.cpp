/*
 * Connects the QML engine's warnings and the handler for uncaught task errors to the crash
 * reports, logging each one on the way. Both handlers keep a reference to the service, so it must
 * outlive the engine and any task that may still fail.
 */
#include "ui/crash/ErrorHooks.h"

#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "ui/crash/CrashReportingService.h"

#include <QQmlEngine>
#include <QQmlError>

void ErrorHooks::install(QQmlEngine &engine, CrashReportingService &reports)
{
    // The engine is also the context object, so the connection ends with it.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&reports](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            qWarning().noquote() << warning.toString();
            QString where;
            if (!warning.url().isEmpty()) {
                where = QStringLiteral("%1:%2").arg(warning.url().toString()).arg(warning.line());
                if (warning.column() > 0) {
                    where += QStringLiteral(":%1").arg(warning.column());
                }
            }
            reports.recordFrameworkError(warning.description(), std::nullopt, where);
        }
    });
    // The handler above already prints each warning; with the engine's own output left on, it
    // would appear twice.
    engine.setOutputWarningsToStandardError(false);
    installUncaughtAsyncErrorHandler([&reports](const QString &where, const QString &what) {
        qCCritical(logBootstrap).noquote() << logLine(QStringLiteral("uncaughtAsyncError"),
                                                      {{QStringLiteral("where"), where}, {QStringLiteral("error"), what}});
        reports.recordError(what, QStringLiteral("UncaughtAsyncError"), std::nullopt, where);
    });
}
