/*
 * Renders a finished diagnostics value as one JSON object. The report's toJson asks a helper for
 * each nested part and inserts the results in the order a reader sees them. Optional values that
 * are unset become explicit nulls, so the set of top-level keys is the same for every report.
 * Nothing here changes the report or queries the engine.
 */
#include "calls/VoiceCallDiagnostics.h"

#include "calls/VoiceCallStats.h"

#include <QJsonObject>

namespace {

// The order of the insert calls is the order of the keys in the output, so moving a line changes
// the report's layout.
OrderedJsonObject snapshotJson(const VoiceCallTransportSnapshot &snapshot)
{
    OrderedJsonObject json;
    json.insert(u"state", voiceCallTransportStateName(snapshot.state))
        .insert(u"isMuted", snapshot.isMuted)
        .insert(u"speakerOn", snapshot.speakerOn)
        .insert(u"hasRemoteAudio", snapshot.hasRemoteAudio)
        .insert(u"hasRemoteVideo", snapshot.hasRemoteVideo);
    if (snapshot.iceRoute) {
        json.insert(u"iceRoute", snapshot.iceRoute->toJson());
    } else {
        json.insert(u"iceRoute", QJsonValue(QJsonValue::Null));
    }
    // Written as null whatever the snapshot holds, which keeps both keys present.
    json.insert(u"errorCode", QJsonValue(QJsonValue::Null)).insert(u"errorText", QJsonValue(QJsonValue::Null));
    return json;
}

QList<OrderedJsonObject> tracksJson(const QList<VoiceCallTrackInfo> &tracks)
{
    QList<OrderedJsonObject> items;
    for (const VoiceCallTrackInfo &track : tracks) {
        OrderedJsonObject item;
        item.insert(u"id", track.id).insert(u"kind", track.kind).insert(u"enabled", track.enabled);
        items.append(item);
    }
    return items;
}

QList<OrderedJsonObject> statsJson(const QList<RtcStatsReport> &reports)
{
    QList<OrderedJsonObject> items;
    for (const RtcStatsReport &report : reports) {
        // A plain QJsonObject sorts its keys, so the stats values come out alphabetically, while
        // the item around them keeps its insertion order.
        QJsonObject values;
        for (auto it = report.values.constBegin(); it != report.values.constEnd(); ++it) {
            // Stats values go through normalizeValue first; the report's id, type and timestamp
            // are written as they are.
            values.insert(it.key(), VoiceCallStats::normalizeValue(it.value()));
        }
        OrderedJsonObject item;
        item.insert(u"id", report.id)
            .insert(u"type", report.type)
            .insert(u"timestamp", report.timestamp)
            .insert(u"values", values);
        items.append(item);
    }
    return items;
}

QJsonValue optionalJson(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

// An exact, case-sensitive match. The toJson method does not apply it: statsJson writes each
// report it is given, so filtering has to happen before stats is filled.
bool VoiceCallDiagnostics::keepsStatsType(const QString &type)
{
    static const QStringList kept{QStringLiteral("transport"),       QStringLiteral("candidate-pair"),
                                  QStringLiteral("local-candidate"), QStringLiteral("remote-candidate"),
                                  QStringLiteral("inbound-rtp"),     QStringLiteral("outbound-rtp"),
                                  QStringLiteral("media-source"),    QStringLiteral("track")};
    return kept.contains(type);
}

OrderedJsonObject VoiceCallDiagnostics::toJson() const
{
    // Entries keep the order of the events list, which is oldest first when it comes from
    // VoiceCallDiagnosticLog.
    QList<OrderedJsonObject> eventItems;
    for (const VoiceCallDiagnosticEntry &entry : events) {
        eventItems.append(entry.toJson());
    }
    OrderedJsonObject json;
    json.insert(u"callId", optionalJson(callId))
        .insert(u"mediaType", mediaType ? QJsonValue(*mediaType) : QJsonValue(QJsonValue::Null))
        .insert(u"iceMode", iceMode)
        .insert(u"controlsIceRecovery", controlsIceRecovery)
        .insert(u"iceModeForced", iceModeForced)
        .insert(u"remoteDescriptionApplied", remoteDescriptionApplied);
    if (currentSnapshot) {
        json.insert(u"currentSnapshot", snapshotJson(*currentSnapshot));
    } else {
        json.insert(u"currentSnapshot", QJsonValue(QJsonValue::Null));
    }
    json.insert(u"localTracks", tracksJson(localTracks))
        .insert(u"remoteTracks", tracksJson(remoteTracks))
        .insert(u"events", eventItems)
        .insert(u"stats", statsJson(stats));
    return json;
}
