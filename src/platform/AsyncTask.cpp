#include "platform/AsyncTask.h"

#include "platform/Log.h"
#include "platform/TalvoError.h"

namespace {

UncaughtAsyncErrorHandler &handlerSlot()
{
    static UncaughtAsyncErrorHandler handler;
    return handler;
}

QCoro::Task<> runDetached(QCoro::Task<> task, QString where)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtAsyncError(where, std::current_exception());
    }
}

} // namespace

void installUncaughtAsyncErrorHandler(UncaughtAsyncErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

QString describeException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TalvoError &e) {
        return e.describe();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void reportUncaughtAsyncError(const QString &where, std::exception_ptr error)
{
    const QString what = describeException(error);
    if (handlerSlot()) {
        handlerSlot()(where, what);
    } else {
        qCCritical(logBootstrap).noquote() << logLine(QStringLiteral("uncaughtAsyncError"),
                                                      {{QStringLiteral("where"), where}, {QStringLiteral("error"), what}});
    }
}

void startDetached(QCoro::Task<> task, const QString &where)
{
    // The wrapper keeps running after its Task handle goes out of scope; QCoro frees the frame when it ends.
    auto detached = runDetached(std::move(task), where);
    Q_UNUSED(detached);
}
