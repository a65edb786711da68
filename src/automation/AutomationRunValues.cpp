/*
 * Builds the JSON objects of an automation run's state and report files. Both begin with a fixed
 * head, go on with those optional values that are set and end with the held snapshots. The order
 * of the insert calls is the order of the keys in the file, so moving a line here changes the
 * output.
 */
#include "automation/AutomationRunValues.h"

namespace {

// Being set is what counts, not the value: a count of 0, false or an empty string is still
// written, and only an unset optional leaves its key out.
template<typename T>
void insertIfSet(OrderedJsonObject &object, const char *key, const std::optional<T> &value)
{
    if (value) {
        object.insert(QString::fromLatin1(key), QJsonValue(*value));
    }
}

// With uin, deviceId and callId set, a state gets all three in that order, while a report, which
// passes false for withDevice, gets uin and callId.
void insertValues(OrderedJsonObject &object, const AutomationRunValues &values, bool withDevice)
{
    insertIfSet(object, "uin", values.uin);
    if (withDevice) {
        insertIfSet(object, "deviceId", values.deviceId);
        insertIfSet(object, "sessionId", values.sessionId);
    }
    insertIfSet(object, "peerUin", values.peerUin);
    insertIfSet(object, "callId", values.callId);
    insertIfSet(object, "roomId", values.roomId);
    insertIfSet(object, "conversationId", values.conversationId);
    insertIfSet(object, "participantCount", values.participantCount);
    insertIfSet(object, "mediaParticipantCount", values.mediaParticipantCount);
    insertIfSet(object, "relayVerified", values.relayVerified);
    insertIfSet(object, "remoteDesktopState", values.remoteDesktopState);
    insertIfSet(object, "screenWidth", values.screenWidth);
    insertIfSet(object, "screenHeight", values.screenHeight);
    insertIfSet(object, "routeSummary", values.routeSummary);
    insertIfSet(object, "fileTransferVerified", values.fileTransferVerified);
    insertIfSet(object, "fileTransferBytes", values.fileTransferBytes);
    insertIfSet(object, "fileTransferFileName", values.fileTransferFileName);
    insertIfSet(object, "error", values.error);
}

// Comes last in both documents. The snapshots are nested as objects of their own, so their keys
// cannot clash with those of the run.
void insertHeld(OrderedJsonObject &object, const AutomationHeldSnapshots &held)
{
    if (held.lastCall) {
        object.insert(u"lastCall", *held.lastCall);
    }
    if (held.lastRemoteDesktop) {
        object.insert(u"lastRemoteDesktop", *held.lastRemoteDesktop);
    }
}

} // namespace

namespace AutomationRunDocuments {

// A state with only the uin set has the keys scenario, role, phase, timestamp, pid and uin, in
// this order.
OrderedJsonObject state(const QString &scenario, const QString &role, const QString &phase, const QString &timestamp,
                        qint64 pid, const AutomationRunValues &values, const AutomationHeldSnapshots &held)
{
    OrderedJsonObject object;
    object.insert(u"scenario", scenario)
        .insert(u"role", role)
        .insert(u"phase", phase)
        .insert(u"timestamp", timestamp)
        .insert(u"pid", pid);
    insertValues(object, values, true);
    insertHeld(object, held);
    return object;
}

// Carries success where a state has its phase, and no pid. A deviceId or sessionId set in the
// values is dropped without notice.
OrderedJsonObject report(const QString &scenario, const QString &role, bool success, const QString &timestamp,
                         const AutomationRunValues &values, const AutomationHeldSnapshots &held)
{
    OrderedJsonObject object;
    object.insert(u"scenario", scenario)
        .insert(u"role", role)
        .insert(u"success", success)
        .insert(u"timestamp", timestamp);
    insertValues(object, values, false);
    insertHeld(object, held);
    return object;
}

} // namespace AutomationRunDocuments
