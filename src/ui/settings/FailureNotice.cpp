/*
 * Awaits the action in its own coroutine and checks the page only once a failure has arrived.
 */
#include "ui/settings/FailureNotice.h"

#include "platform/AsyncTask.h"

QCoro::Task<> tellFailure(QCoro::Task<> action, QPointer<QObject> page, std::function<void(const QString &)> tell)
{
    try {
        co_await std::move(action);
    } catch (...) {
        if (page) {
            tell(describeException(std::current_exception()));
        }
    }
}
