#pragma once

#include "calls/rtc/RtcStatsReport.h"

#include <QList>
#include <QString>
#include <QStringList>

typedef struct _GstStructure GstStructure;

// Turns webrtcbin's statistics into reports with the usual WebRTC names, for the call's media-flow
// check and route, and for diagnostics reports.
namespace RtcStatsMapper {

// "bytes-received" -> "bytesReceived".
QString camelCaseKey(const QString &key);

// The protocol between the local end and its relay server, by the server's address: "turns:"
// gives "tls", "transport=tcp" gives "tcp", anything else "udp".
QString relayProtocolForUrl(const QString &url);

// webrtcbin's reports in its order: type names, camelCase keys, values as numbers, booleans and
// texts (anything else in its text form); id, type and timestamp outside the values.
QList<RtcStatsReport> fromWebrtcbin(const GstStructure *stats);

// Fills in what webrtcbin leaves wrong or out. Candidates are labelled local or remote by the pair
// that names them (webrtcbin swaps the labels). A local relay candidate names only its server's
// host; it gets the configured TURN address it came from (`turnUrls`, told apart by host and by
// relaying over UDP or a stream, which its priority shows) as "url" and its "relayProtocol"; a
// relay protocol of "none" is removed.
QList<RtcStatsReport> completed(QList<RtcStatsReport> reports, const QStringList &turnUrls);

} // namespace RtcStatsMapper
