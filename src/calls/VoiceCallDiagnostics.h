#pragma once

#include "calls/VoiceCallDiagnosticLog.h"
#include "calls/VoiceCallTransportSnapshot.h"
#include "calls/rtc/RtcStatsReport.h"
#include "platform/OrderedJsonObject.h"

#include <QList>
#include <QString>

#include <optional>

// One local or remote track as a report lists it.
struct VoiceCallTrackInfo
{
    QString id;
    QString kind;
    bool enabled = false;
};

// The call engine's diagnostics report, embedded by the chat service in its call diagnostics.
// A value: it keeps what it saw when it was built.
struct VoiceCallDiagnostics
{
    // The report types a report keeps, in webrtcbin's order.
    static bool keepsStatsType(const QString &type);

    std::optional<QString> callId;
    std::optional<int> mediaType;
    QString iceMode;
    bool controlsIceRecovery = false;
    bool iceModeForced = false;
    bool remoteDescriptionApplied = false;
    std::optional<VoiceCallTransportSnapshot> currentSnapshot;
    QList<VoiceCallTrackInfo> localTracks;
    QList<VoiceCallTrackInfo> remoteTracks;
    QList<VoiceCallDiagnosticEntry> events;
    QList<RtcStatsReport> stats;

    // The JSON object with its keys in the report's order: callId, mediaType, iceMode,
    // controlsIceRecovery, iceModeForced, remoteDescriptionApplied, currentSnapshot, localTracks,
    // remoteTracks, events, stats.
    OrderedJsonObject toJson() const;
};
