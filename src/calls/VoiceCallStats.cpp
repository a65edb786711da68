/*
 * Reads WebRTC statistics reports, whose values arrive as loosely typed variants, and turns them
 * into answers about a call. The read helpers turn a missing or unusable value into a neutral
 * result instead of failing, and both the traffic check and the route extraction rest on them. A
 * route comes either from the reported candidate pair or, in the modes other than normal, from an
 * inference that needs no pair. Nothing here keeps state, so results depend on the arguments alone
 * and calls can come in any order.
 */
#include "calls/VoiceCallStats.h"

#include <QHash>

namespace VoiceCallStats {

namespace {

// Goes by the stored type: the text "12" is not a number here, and neither is a bool, which
// callers treat separately.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// One counter above zero is enough; an absent key reads as 0 and so never counts.
bool countsAboveZero(const RtcStatsReport &report, std::initializer_list<const char *> keys)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&report](const char *key) { return readNumber(report.values.value(QLatin1String(key))) > 0; });
}

// The prefix in pairId tells the two kinds of inference apart, and the mode name appended to it
// tells the modes apart.
VoiceCallIceRouteSnapshot inferredRelayRoute(const QString &pairId, VoiceCallIceMode mode)
{
    VoiceCallIceRouteSnapshot route;
    route.pairId = pairId + voiceCallIceModeName(mode);
    route.localCandidateType = QStringLiteral("relay");
    route.remoteCandidateType = QStringLiteral("relay");
    if (mode == VoiceCallIceMode::secureRelay) {
        route.protocol = QStringLiteral("tcp");
        route.relayProtocol = QStringLiteral("tls");
    }
    return route;
}

} // namespace

std::optional<QString> readString(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    const QString text = value.toString().trimmed();
    // The word "null" as text counts as absent, so it can't pass for an id or a candidate type.
    if (text.isEmpty() || text == QLatin1String("null")) {
        return std::nullopt;
    }
    return text;
}

bool readBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // Any nonzero number is true, but text must be "true" or "1": the number 2 gives true, the
    // text "2" false.
    if (isNumber(value)) {
        return value.toDouble() != 0;
    }
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

double readNumber(const QVariant &value)
{
    if (isNumber(value)) {
        return value.toDouble();
    }
    // Counters may come as text: " 42 " gives 42, while "abc" or an empty text gives 0.
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok ? number : 0;
}

// Traffic in either direction confirms the flow, so bytesSent of 1200 with bytesReceived of 0 is
// enough. Without a remote track the answer is false whatever the counters say.
bool hasConfirmedMediaFlow(const QList<RtcStatsReport> &reports, bool hasRemoteAudio, bool hasRemoteVideo)
{
    if ((!hasRemoteAudio && !hasRemoteVideo) || reports.isEmpty()) {
        return false;
    }
    return std::any_of(reports.begin(), reports.end(), [](const RtcStatsReport &report) {
        if (report.type == QLatin1String("transport")) {
            return countsAboveZero(report, {"bytesReceived", "bytesSent"});
        }
        if (report.type == QLatin1String("inbound-rtp") || report.type == QLatin1String("outbound-rtp")) {
            return countsAboveZero(report, {"bytesReceived", "bytesSent", "packetsReceived", "packetsSent"});
        }
        return false;
    });
}

std::optional<VoiceCallIceRouteSnapshot> extractRoute(const QList<RtcStatsReport> &reports)
{
    if (reports.isEmpty()) {
        return std::nullopt;
    }
    // The pointers refer to elements of reports, so the list must stay unchanged while they are in
    // use. If two reports share an id, the later one wins.
    QHash<QString, const RtcStatsReport *> byId;
    for (const RtcStatsReport &report : reports) {
        byId.insert(report.id, &report);
    }
    const RtcStatsReport *pair = nullptr;
    for (const RtcStatsReport &report : reports) {
        if (report.type != QLatin1String("transport")) {
            continue;
        }
        const auto selectedId = readString(report.values.value(QStringLiteral("selectedCandidatePairId")));
        const RtcStatsReport *named = selectedId ? byId.value(*selectedId) : nullptr;
        // An id that is unknown or names another type of report is passed over, and the next
        // transport report gets its turn.
        if (named && named->type == QLatin1String("candidate-pair")) {
            pair = named;
            break;
        }
    }
    // Without a pair named by a transport, the first one marked as selected is taken, or one both
    // nominated and succeeded. A nominated pair whose state is still "in-progress" does not match.
    if (!pair) {
        const auto marked = std::find_if(reports.begin(), reports.end(), [](const RtcStatsReport &report) {
            return report.type == QLatin1String("candidate-pair")
                && (readBool(report.values.value(QStringLiteral("selected")))
                    || (readBool(report.values.value(QStringLiteral("nominated")))
                        && readString(report.values.value(QStringLiteral("state"))) == QLatin1String("succeeded")));
        });
        pair = marked == reports.end() ? nullptr : &*marked;
    }
    if (!pair) {
        return std::nullopt;
    }
    // A candidate that can't be found gives an empty map, so its fields stay unset while the route
    // is still returned.
    const auto candidate = [&](const char *key) {
        const auto id = readString(pair->values.value(QLatin1String(key)));
        const RtcStatsReport *found = id ? byId.value(*id) : nullptr;
        return found ? found->values : QVariantMap();
    };
    const QVariantMap local = candidate("localCandidateId");
    const QVariantMap remote = candidate("remoteCandidateId");
    const auto firstOf = [](std::initializer_list<const QVariantMap *> sources,
                            const QString &key) -> std::optional<QString> {
        for (const QVariantMap *source : sources) {
            if (const auto value = readString(source->value(key))) {
                return value;
            }
        }
        return std::nullopt;
    };
    VoiceCallIceRouteSnapshot route;
    route.pairId = pair->id;
    route.localCandidateType = readString(local.value(QStringLiteral("candidateType")));
    route.remoteCandidateType = readString(remote.value(QStringLiteral("candidateType")));
    // The order sets the preference: the local candidate's protocol wins, then the pair's own,
    // then the remote candidate's.
    route.protocol = firstOf({&local, &pair->values, &remote}, QStringLiteral("protocol"));
    route.relayProtocol = firstOf({&local, &remote}, QStringLiteral("relayProtocol"));
    route.networkType = firstOf({&local, &remote}, QStringLiteral("networkType"));
    return route;
}

std::optional<VoiceCallIceRouteSnapshot> inferRouteFromMediaFlow(VoiceCallIceMode mode, bool mediaFlowConfirmed)
{
    if (mode == VoiceCallIceMode::normal || !mediaFlowConfirmed) {
        return std::nullopt;
    }
    return inferredRelayRoute(QStringLiteral("inferred-"), mode);
}

// Needs no traffic counters, unlike inferRouteFromMediaFlow: an applied remote description and one
// remote track suffice.
std::optional<VoiceCallIceRouteSnapshot> inferRouteFromRemoteMedia(VoiceCallIceMode mode, bool remoteDescriptionApplied,
                                                                   bool hasRemoteAudio, bool hasRemoteVideo)
{
    if (mode == VoiceCallIceMode::normal || !remoteDescriptionApplied || (!hasRemoteAudio && !hasRemoteVideo)) {
        return std::nullopt;
    }
    return inferredRelayRoute(QStringLiteral("remote-media-"), mode);
}

QJsonValue normalizeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return QJsonValue(QJsonValue::Null);
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // Must come before the isNumber branch, which accepts floating-point types too and would turn
    // 0.25 into the integer 0.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        return value.toDouble();
    }
    if (isNumber(value)) {
        return value.toLongLong();
    }
    return value.toString();
}

} // namespace VoiceCallStats
