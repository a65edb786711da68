/*
 * Publishes a checking status before the request and a finished one after it, both built from the
 * status read at the start. No suspension lies between reading isChecking and setting it, so a
 * second call on the same thread returns early.
 */
#include "update/AppUpdateStatusStore.h"

#include "net/PlatformTrust.h"
#include "platform/Clock.h"

AppUpdateStatusStore &AppUpdateStatusStore::instance()
{
    static AppUpdateStatusStore store;
    return store;
}

std::shared_ptr<const AppUpdateService> AppUpdateStatusStore::service()
{
    if (!_service) {
        _service = std::make_shared<const AppUpdateService>(PlatformTrust::clientConfiguration());
    }
    return _service;
}

QCoro::Task<> AppUpdateStatusStore::refresh(bool force)
{
    const AppUpdateStatus before = current();
    if (before.isChecking) {
        co_return;
    }
    const QDateTime now = Clock::instance().now();
    // The comparison is strict: 1,799,999 ms after the last check it returns, at exactly 1,800,000
    // ms it checks again.
    if (!force && before.lastCheckedAt
        && before.lastCheckedAt->msecsTo(now) < std::chrono::milliseconds(checkInterval).count()) {
        co_return;
    }
    AppUpdateStatus checking = before;
    checking.isChecking = true;
    checking.hasError = false;
    _status.setValue(checking);

    // The local pointer keeps the service alive across the co_await, even if setService or
    // resetForTesting drops the store's own.
    const std::shared_ptr<const AppUpdateService> checker = service();
    AppUpdateStatus after = checking;
    after.isChecking = false;
    try {
        after.result = co_await checker->checkForUpdates();
    } catch (...) {
        after.hasError = true;
    }
    // Failures are stamped too, so unforced calls also wait after a failed check.
    after.lastCheckedAt = Clock::instance().now();
    _status.setValue(after);
}

void AppUpdateStatusStore::resetForTesting()
{
    _status.setValue(AppUpdateStatus{});
    _service.reset();
}
