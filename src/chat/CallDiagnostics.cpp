/*
 * Keeps a bounded in-memory timeline of call events and turns it into a JSON report that can be
 * uploaded for one call. Recording adds timestamped entries for all calls to the same list, and a
 * report later picks out those that concern the requested call. The upload path builds the report
 * first, adding the voice engine's own diagnostics and the session details, then sends the
 * finished bytes through the request queue and returns the report id.
 */
#include "chat/CallDiagnostics.h"

#include "chat/ChatContext.h"
#include "chat/RequestQueue.h"
#include "platform/Clock.h"
#include "platform/SystemName.h"

#include <QJsonArray>

namespace {

QJsonValue optionalText(const std::optional<QString> &text)
{
    // An absent value becomes JSON null, while a present but empty text stays an empty string, so
    // a reader can tell the two apart.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString utcText(const QDateTime &at)
{
    // Converting first gives the text a trailing Z: 12:00 at UTC+2 is written as 10:00:00.000Z.
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// The stored time as the local wall clock, without a zone designator.
QString localText(const QDateTime &at)
{
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

OrderedJsonObject entryJson(const CallDiagnosticEntry &entry)
{
    OrderedJsonObject json;
    json.insert(u"timestamp", utcText(entry.timestamp));
    json.insert(u"type", entry.type);
    json.insert(u"callId", optionalText(entry.callId));
    json.insert(u"data", entry.data);
    return json;
}

} // namespace

CallDiagnostics::CallDiagnostics(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue)
    : _context(std::move(context)), _queue(std::move(queue))
{}

void CallDiagnostics::record(QString type, std::optional<QString> callId, OrderedJsonObject data)
{
    _timeline.append({Clock::instance().now().toUTC(), std::move(type), std::move(callId), std::move(data)});
    // The limit is shared by all calls, and the oldest entries go first, so a long run of entries
    // for one call can push out those of an earlier one.
    while (_timeline.size() > timelineLimit) {
        _timeline.removeFirst();
    }
}

OrderedJsonObject CallDiagnostics::activeCallJson(const ActiveCallSession &call)
{
    OrderedJsonObject json;
    json.insert(u"callId", call.callId);
    // A double holds whole numbers exactly up to 2^53, so ids within that range keep their value.
    json.insert(u"conversationId", double(call.conversationId));
    json.insert(u"peerUin", call.peerUin);
    json.insert(u"peerTitle", call.peerTitle);
    json.insert(u"mediaType", int(call.mediaType));
    json.insert(u"isOutgoing", call.isOutgoing);
    json.insert(u"state", activeCallStateName(call.state));
    json.insert(u"updatedAt", localText(call.updatedAt));
    json.insert(u"transportState", voiceCallTransportStateName(call.transportState));
    json.insert(u"isMuted", call.isMuted);
    json.insert(u"speakerOn", call.speakerOn);
    json.insert(u"hasRemoteAudio", call.hasRemoteAudio);
    // Missing optional values are written as null rather than left out, so the object has the same
    // keys for every call.
    if (call.iceRoute) {
        json.insert(u"iceRoute", call.iceRoute->toJson());
    } else {
        json.insert(u"iceRoute", QJsonValue(QJsonValue::Null));
    }
    json.insert(u"errorCode",
                call.errorCode ? QJsonValue(voiceCallErrorCodeName(*call.errorCode)) : QJsonValue(QJsonValue::Null));
    json.insert(u"errorText", optionalText(call.errorText));
    return json;
}

QCoro::Task<OrderedJsonObject> CallDiagnostics::buildReport(QString callId, std::optional<ActiveCallSession> activeCall)
{
    // Holds the object alive while the coroutine is suspended, since the timeline is read after
    // the wait.
    const auto self = shared_from_this();
    const auto context = _context;
    const std::optional<VoiceCallDiagnostics> voice = co_await context->voiceCalls().collectDiagnostics();
    QList<OrderedJsonObject> entries;
    // Read after the wait, so entries recorded during it are included, whereas activeCall is the
    // copy passed in beforehand. Entries without a call id belong in every report: for "A",
    // entries marked "A" and unmarked ones are kept, and those marked "B" are skipped.
    for (const CallDiagnosticEntry &entry : _timeline) {
        if (!entry.callId || *entry.callId == callId) {
            entries.append(entryJson(entry));
        }
    }
    const AccountSession &login = context->session();
    OrderedJsonObject session;
    session.insert(u"uin", login.uin);
    session.insert(u"deviceId", login.deviceId);
    session.insert(u"serverHost", login.serverHost);
    session.insert(u"serverPort", login.serverPort);
    session.insert(u"platform", SystemName::current());

    OrderedJsonObject report;
    report.insert(u"schema", QStringLiteral("talvo-call-diagnostics-v1"));
    report.insert(u"generatedAt", utcText(Clock::instance().now()));
    report.insert(u"appVersion", QStringLiteral("0.2.0+104"));
    report.insert(u"session", session);
    report.insert(u"requestedCallId", callId);
    if (activeCall) {
        report.insert(u"activeCall", activeCallJson(*activeCall));
    } else {
        report.insert(u"activeCall", QJsonValue(QJsonValue::Null));
    }
    if (voice) {
        report.insert(u"voiceDiagnostics", voice->toJson());
    } else {
        report.insert(u"voiceDiagnostics", QJsonValue(QJsonValue::Null));
    }
    report.insert(u"timeline", entries);
    report.insert(u"applePushState", QJsonValue(QJsonValue::Null));
    report.insert(u"androidPushState", QJsonValue(QJsonValue::Null));
    co_return report;
}

QCoro::Task<QString> CallDiagnostics::upload(QString callId, std::optional<ActiveCallSession> activeCall)
{
    const auto self = shared_from_this();
    const auto context = _context;
    const auto queue = _queue;
    context->ensureActive();
    const OrderedJsonObject report = co_await buildReport(callId, std::move(activeCall));
    // Serialised once before queueing, so the action sends this same snapshot whenever the queue
    // runs it.
    const QByteArray body = report.toIndentedJson(2);
    const RequestQueue::Action<QString> send = [context, body](RequestQueue::ClientPtr client) {
        return context->media().uploadJsonDiagnostics(body, context->session(), client->mediaBaseUrl());
    };
    const QString reportId = co_await queue->run(send);
    qCInfo(logCall).noquote() << logLine(
        QStringLiteral("callDiagnosticsUploaded"),
        {{QStringLiteral("report"), reportId}, {QStringLiteral("call"), callId}, context->uinField()});
    co_return reportId;
}
