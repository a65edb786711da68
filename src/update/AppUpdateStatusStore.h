#pragma once

#include "platform/ValueNotifier.h"
#include "update/AppUpdateService.h"
#include "update/AppUpdateStatus.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

// The process-wide state of update checks, shared by the home screen, the settings tab and the
// about screen, with its checks rate-limited: one at a time, and unforced at most every 30 minutes
// by the Clock. Kept in memory only; on the interface thread.
class AppUpdateStatusStore
{
public:
    static constexpr std::chrono::minutes checkInterval{30};

    static AppUpdateStatusStore &instance();

    const AppUpdateStatus &current() const { return _status.value(); }
    ValueNotifier<AppUpdateStatus> &notifier() { return _status; }

    // The service checks and downloads go through; the program's own (platform trust, configured
    // feed) until a test installs another.
    std::shared_ptr<const AppUpdateService> service();
    void setService(std::shared_ptr<const AppUpdateService> service) { _service = std::move(service); }

    // Runs a check unless one runs, or, unforced, one ended less than 30 minutes ago. Completes
    // when the check is over (at once when none runs). A failed check keeps the last result.
    QCoro::Task<> refresh(bool force = false);

    void resetForTesting();

private:
    AppUpdateStatusStore() = default;

    ValueNotifier<AppUpdateStatus> _status;
    std::shared_ptr<const AppUpdateService> _service;
};
