/*
 * Runs a list of named asynchronous steps strictly in sequence, so a slow step delays those after
 * it but a failing one does not stop them. chatServiceSteps() builds the list without starting
 * anything; the work begins when run() calls each step's function.
 */
#include "chat/DeferredStartup.h"

#include "chat/PrivateContactNotes.h"
#include "chat/bridges/AndroidPushBridge.h"
#include "chat/bridges/AppleCallKitBridge.h"
#include "chat/bridges/ApplePushBridge.h"
#include "media/LocalAvatarStore.h"
#include "platform/AsyncTask.h"

#include <QElapsedTimer>

DeferredStartup::DeferredStartup(std::shared_ptr<ChatContext> context, QList<Step> steps)
    : _context(std::move(context)), _steps(std::move(steps))
{}

QList<DeferredStartup::Step> DeferredStartup::chatServiceSteps(std::shared_ptr<ChatContext> context)
{
    return {
        {QStringLiteral("localAvatarStore"), [] { return LocalAvatarStore::instance().initialize(); }},
        {QStringLiteral("privateContactNotes"), [context] { return PrivateContactNotes::load(context); }},
        {QStringLiteral("applePush"), [] { return ApplePushBridge::instance().initialize(); }},
        {QStringLiteral("androidPush"), [] { return AndroidPushBridge::instance().initialize(); }},
        {QStringLiteral("appleCallKit"), [] { return AppleCallKitBridge::instance().initialize(); }},
        {QStringLiteral("androidCallPush"), [] { return AndroidPushBridge::instance().initializeCallPush(); }},
    };
}

QCoro::Task<> DeferredStartup::run()
{
    // Keeps this object, and with it `_steps` and the context reference below, alive while a step
    // is awaited.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    for (const Step &step : std::as_const(_steps)) {
        // Asked before each step only: a step already under way when the service is disposed runs
        // to its end.
        if (context.isDisposed()) {
            co_return;
        }
        QElapsedTimer stopwatch;
        stopwatch.start();
        try {
            // Called inside the try, so a step that throws before it returns its task is caught
            // like one that fails while awaited.
            const std::function<QCoro::Task<>()> runStep = step.run;
            co_await runStep();
            qCInfo(logBootstrap).noquote() << logLine(
                QStringLiteral("deferredStartup"),
                {{QStringLiteral("step"), step.name}, {QStringLiteral("ms"), stopwatch.elapsed()}, context.uinField()});
        } catch (...) {
            qCWarning(logBootstrap).noquote()
                << logLine(QStringLiteral("deferredStartup failed"),
                           {{QStringLiteral("step"), step.name},
                            {QStringLiteral("ms"), stopwatch.elapsed()},
                            context.uinField(),
                            {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}
