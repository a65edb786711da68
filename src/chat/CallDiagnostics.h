#pragma once

#include "chat/ActiveCallSession.h"
#include "platform/OrderedJsonObject.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ChatContext;
class RequestQueue;

// One thing the chat service saw or did for a call. Immutable.
struct CallDiagnosticEntry
{
    QDateTime timestamp; // UTC
    QString type;
    std::optional<QString> callId;
    OrderedJsonObject data;
};

// The bounded timeline of call events, signals and transport reports (the last 200), and the report
// built from it for one call, which the calls screen uploads for support.
class CallDiagnostics : public std::enable_shared_from_this<CallDiagnostics>
{
public:
    static constexpr int timelineLimit = 200;

    CallDiagnostics(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue);

    void record(QString type, std::optional<QString> callId, OrderedJsonObject data = {});
    const QList<CallDiagnosticEntry> &timeline() const { return _timeline; }

    // The report for the call: its own and the call-less entries, the active call (whatever call it
    // is) and the call media engine's diagnostics.
    QCoro::Task<OrderedJsonObject> buildReport(QString callId, std::optional<ActiveCallSession> activeCall);
    // Uploads the indented report as one request of the queue; the server's report id.
    QCoro::Task<QString> upload(QString callId, std::optional<ActiveCallSession> activeCall);

    static OrderedJsonObject activeCallJson(const ActiveCallSession &call);

private:
    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<RequestQueue> _queue;
    QList<CallDiagnosticEntry> _timeline;
};
