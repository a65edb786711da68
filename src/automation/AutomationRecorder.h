#pragma once

#include "automation/AutomationRunFolder.h"
#include "automation/AutomationRunValues.h"
#include "automation/DesktopAutomationConfig.h"
#include "chat/ActiveCallSession.h"
#include "remote/RdSessionSnapshot.h"

#include <optional>

// Writes one role's state, report and trace, each state and report carrying the last call and
// remote desktop snapshots the run has seen.
class AutomationRecorder
{
public:
    explicit AutomationRecorder(const DesktopAutomationConfig &config);

    const AutomationRunFolder &folder() const { return _folder; }
    const DesktopAutomationConfig &config() const { return _config; }

    // Each throws FileSystemException when its file cannot be written.
    void writeState(const QString &phase, const AutomationRunValues &values = {}) const;
    void writeReport(bool success, const AutomationRunValues &values = {}) const;
    void trace(const QString &text) const;
    // For the lines nobody waits for: a failure is logged, not thrown.
    void traceQuietly(const QString &text) const;

    void holdCall(const std::optional<ActiveCallSession> &call) { _lastCall = call; }
    void holdRemoteDesktop(const std::optional<RdSessionSnapshot> &snapshot) { _lastRemoteDesktop = snapshot; }

private:
    AutomationHeldSnapshots _held() const;

    DesktopAutomationConfig _config;
    AutomationRunFolder _folder;
    std::optional<ActiveCallSession> _lastCall;
    std::optional<RdSessionSnapshot> _lastRemoteDesktop;
};
