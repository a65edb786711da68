#pragma once

#include "automation/AutomationFlowContext.h"

#include <QCoroTask>
#include <QStringList>

// The outcome of the viewer's file round trip. Immutable.
struct RemoteDesktopFileTransferResult
{
    QString fileName;
    qint64 bytes = 0;
};

// The remote desktop session with a file round trip: the viewer asks the host for its screen,
// both wait until the session is active, the viewer copies a small file to the host and back,
// checks it and hangs up.
class RemoteDesktopSmokeFlow
{
public:
    explicit RemoteDesktopSmokeFlow(AutomationFlowContext context) : _context(context) {}

    QCoro::Task<> run();
    // The viewer's round trip, on its own for the tests.
    QCoro::Task<RemoteDesktopFileTransferResult> exerciseFileTransfer();

    // The first directory not excluded whose name is the first preferred name found, else the first
    // directory not excluded; throws StateError when there is none.
    static RdFileEntry pickPreferredFileRoot(const QList<RdFileEntry> &entries, const QStringList &preferredNames,
                                             const QStringList &excludedPaths = {});

private:
    QCoro::Task<> _runViewer(qint64 peerUin);
    QCoro::Task<> _runHost(qint64 peerUin);

    AutomationFlowContext _context;
};
