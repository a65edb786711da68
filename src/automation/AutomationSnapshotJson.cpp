/*
 * Turns an optional call or remote desktop snapshot into a flat, ordered JSON object. An empty
 * optional gives just "present": false; a filled one starts with "present": true and then writes
 * the same keys each time, with a JSON null or false where the snapshot has nothing to tell. Both
 * functions only read their argument and share no state.
 */
#include "automation/AutomationSnapshotJson.h"

#include "calls/rtc/VideoRenderer.h"

#include <QJsonArray>

namespace {

// An empty optional becomes a JSON null and not a missing key. T has to be a type that QJsonValue
// can be built from.
template<typename T>
QJsonValue valueOrNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

OrderedJsonObject absent()
{
    OrderedJsonObject object;
    object.insert(u"present", false);
    return object;
}

} // namespace

namespace AutomationSnapshotJson {

QString iceServerScheme(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    // "TURN:host:3478" has its first colon at 4 and gives "turn". A colon at 0, or none (-1),
    // returns the text whole with its case kept.
    return colon <= 0 ? url : url.left(colon).toLower();
}

OrderedJsonObject call(const std::optional<ActiveCallSession> &call)
{
    if (!call) {
        return absent();
    }
    // One entry per server, in the servers' order and with repeats kept, so the array is as long
    // as iceServerCount says.
    QJsonArray schemes;
    for (const CallIceServer &server : call->iceServers) {
        schemes.append(iceServerScheme(server.url));
    }
    const auto &route = call->iceRoute;
    OrderedJsonObject object;
    object.insert(u"present", true)
        .insert(u"callId", call->callId)
        .insert(u"conversationId", call->conversationId)
        .insert(u"peerUin", call->peerUin)
        .insert(u"state", activeCallStateName(call->state))
        .insert(u"transportState", voiceCallTransportStateName(call->transportState))
        .insert(u"hasRemoteAudio", call->hasRemoteAudio)
        .insert(u"errorCode",
                call->errorCode ? QJsonValue(voiceCallErrorCodeName(*call->errorCode)) : QJsonValue(QJsonValue::Null))
        .insert(u"errorText", valueOrNull(call->errorText))
        .insert(u"iceServerCount", static_cast<int>(call->iceServers.size()))
        .insert(u"iceServerSchemes", schemes)
        .insert(u"iceRoute", route ? QJsonValue(route->summary()) : QJsonValue(QJsonValue::Null))
        .insert(u"iceRouteRelay", route ? QJsonValue(route->isRelayRoute()) : QJsonValue(QJsonValue::Null));
    return object;
}

OrderedJsonObject remoteDesktop(const std::optional<RdSessionSnapshot> &snapshot)
{
    if (!snapshot) {
        return absent();
    }
    // Guards the hasSource() call below: without a renderer the && stops before the null pointer
    // is used, and hasRemoteStream is false.
    const bool hasRenderer = snapshot->renderer != nullptr;
    OrderedJsonObject object;
    object.insert(u"present", true)
        .insert(u"callId", snapshot->callId)
        .insert(u"peerUin", QString::number(snapshot->peerUin))
        .insert(u"peerName", snapshot->peerName)
        .insert(u"role", rdRoleName(snapshot->role))
        .insert(u"state", rdSessionStateName(snapshot->state))
        .insert(u"screenWidth", valueOrNull(snapshot->screenWidth))
        .insert(u"screenHeight", valueOrNull(snapshot->screenHeight))
        .insert(u"hasRenderer", hasRenderer)
        .insert(u"hasRemoteStream", hasRenderer && snapshot->renderer->hasSource())
        .insert(u"errorText", valueOrNull(snapshot->errorText));
    return object;
}

} // namespace AutomationSnapshotJson
