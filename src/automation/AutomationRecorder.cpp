/*
 * Turns the progress of one automation run into its state, report and trace files. The recorder
 * keeps the latest call and remote desktop snapshots it was handed, and _held() converts them when
 * a document is written, so a state or report shows them as they were at that moment.
 * AutomationRunDocuments builds the JSON and the run folder puts it on disk.
 */
#include "automation/AutomationRecorder.h"

#include "automation/AutomationSnapshotJson.h"
#include "automation/AutomationTimestamp.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"

#include <QCoreApplication>

AutomationRecorder::AutomationRecorder(const DesktopAutomationConfig &config)
    : _config(config), _folder(config.rootDir, config.role)
{}

// A snapshot never seen, or last held as empty, stays unset here, and its key is then left out of
// the document instead of being written as null.
AutomationHeldSnapshots AutomationRecorder::_held() const
{
    AutomationHeldSnapshots held;
    if (_lastCall) {
        held.lastCall = AutomationSnapshotJson::call(_lastCall);
    }
    if (_lastRemoteDesktop) {
        held.lastRemoteDesktop = AutomationSnapshotJson::remoteDesktop(_lastRemoteDesktop);
    }
    return held;
}

void AutomationRecorder::writeState(const QString &phase, const AutomationRunValues &values) const
{
    _folder.writeState(AutomationRunDocuments::state(DesktopAutomationScenarios::memberName(_config.scenario),
                                                     _config.role, phase, AutomationTimestamp::now(),
                                                     QCoreApplication::applicationPid(), values, _held()));
    // Reached only when the write above did not throw, so this log line means the state file is in
    // place.
    qCInfo(logAutomation).noquote() << "desktopAutomation state role=" + _config.role + " phase=" + phase;
}

void AutomationRecorder::writeReport(bool success, const AutomationRunValues &values) const
{
    _folder.writeReport(AutomationRunDocuments::report(DesktopAutomationScenarios::memberName(_config.scenario),
                                                       _config.role, success, AutomationTimestamp::now(), values,
                                                       _held()));
}

void AutomationRecorder::trace(const QString &text) const
{
    _folder.appendTrace(text);
}

void AutomationRecorder::traceQuietly(const QString &text) const
{
    // Call and remote desktop callbacks trace through here: an exception would otherwise pass into
    // the code that is reporting the change.
    try {
        _folder.appendTrace(text);
    } catch (...) {
        qCWarning(logAutomation).noquote()
            << "desktopAutomation trace failed error=" << describeException(std::current_exception());
    }
}
