/*
 * Renders a call's route as a one-line summary and as ordered JSON that embeds that line, and
 * tells whether either end is relayed.
 */
#include "calls/VoiceCallIceRouteSnapshot.h"

#include <QJsonValue>
#include <QStringList>

namespace {

QJsonValue jsonOf(const std::optional<QString> &text)
{
    // An absent value becomes JSON null, so toJson writes the same keys for each route.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString VoiceCallIceRouteSnapshot::summary() const
{
    // pairId is left out, so two routes that differ only in it read the same.
    QStringList parts{localCandidateType.value_or(QStringLiteral("?")) + QStringLiteral(" -> ")
                      + remoteCandidateType.value_or(QStringLiteral("?"))};
    for (const auto &[label, value] :
         {std::pair{QStringLiteral("protocol="), protocol}, std::pair{QStringLiteral("relay="), relayProtocol},
          std::pair{QStringLiteral("network="), networkType}}) {
        // Protocol "udp", an empty relay protocol and no network type give just "protocol=udp"
        // after the two types.
        if (value && !value->isEmpty()) {
            parts.append(label + *value);
        }
    }
    return parts.join(QStringLiteral(", "));
}

bool VoiceCallIceRouteSnapshot::isRelayRoute() const
{
    return localCandidateType == QLatin1String("relay") || remoteCandidateType == QLatin1String("relay");
}

OrderedJsonObject VoiceCallIceRouteSnapshot::toJson() const
{
    OrderedJsonObject json;
    json.insert(u"summary", summary())
        .insert(u"pairId", jsonOf(pairId))
        .insert(u"localCandidateType", jsonOf(localCandidateType))
        .insert(u"remoteCandidateType", jsonOf(remoteCandidateType))
        .insert(u"protocol", jsonOf(protocol))
        .insert(u"relayProtocol", jsonOf(relayProtocol))
        .insert(u"networkType", jsonOf(networkType));
    return json;
}
