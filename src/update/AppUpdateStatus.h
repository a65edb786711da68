#pragma once

#include "update/AppUpdateFeed.h"

#include <QDateTime>

#include <optional>

// The state of update checks for the whole process. Immutable: the store replaces it whole.
struct AppUpdateStatus
{
    bool isChecking = false;
    // The last successful check's result; kept across failed checks.
    std::optional<AppUpdateCheckResult> result;
    bool hasError = false;
    // When the last check, successful or not, ended.
    std::optional<QDateTime> lastCheckedAt;

    // A newer build than this one was found.
    bool newerAvailable() const { return result && result->isNewer; }
};
