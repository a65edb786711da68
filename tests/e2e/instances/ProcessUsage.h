#pragma once

#include <QtGlobal>

#include <optional>

// What the kernel says a process of this machine uses so far (Linux's /proc); none once it is gone.
namespace ProcessUsage {

// Resident memory in KiB (VmRSS).
std::optional<qint64> residentKib(qint64 pid);
// User plus system CPU time in seconds.
std::optional<double> cpuSeconds(qint64 pid);

} // namespace ProcessUsage
