/*
 * Turns webrtcbin's statistics structure into a flat list of reports, then corrects and completes
 * them with what the configured TURN URLs tell. Conversion comes first: the completing step looks
 * values up by the camelCase keys that conversion produces. It takes candidate roles from the
 * candidate pairs and matches relay candidates to a TURN URL by transport and host. The functions
 * keep no state between calls, so a result depends on the arguments alone.
 */
#include "calls/rtc/RtcStatsMapper.h"

#include <gst/gst.h>

#include <QHash>
#include <QRegularExpression>

namespace RtcStatsMapper {

namespace {

QVariant toVariant(const GValue *value)
{
    const GType type = G_VALUE_TYPE(value);
    // Switching on the fundamental type lets every registered enum type reach the G_TYPE_ENUM
    // case, whatever its own GType.
    switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_STRING:
        return QString::fromUtf8(g_value_get_string(value));
    case G_TYPE_BOOLEAN:
        return bool(g_value_get_boolean(value));
    case G_TYPE_INT:
        return qint64(g_value_get_int(value));
    case G_TYPE_UINT:
        return qint64(g_value_get_uint(value));
    case G_TYPE_INT64:
        return qint64(g_value_get_int64(value));
    case G_TYPE_UINT64:
        return quint64(g_value_get_uint64(value));
    case G_TYPE_LONG:
        return qint64(g_value_get_long(value));
    case G_TYPE_ULONG:
        return quint64(g_value_get_ulong(value));
    case G_TYPE_FLOAT:
        return double(g_value_get_float(value));
    case G_TYPE_DOUBLE:
        return g_value_get_double(value);
    case G_TYPE_ENUM: {
        const GEnumValue *named = g_enum_get_value(G_ENUM_CLASS(g_type_class_peek(type)), g_value_get_enum(value));
        // The nick, such as "candidate-pair", is the form that completed() compares with; a number
        // without a registered name stays a number.
        return named ? QString::fromUtf8(named->value_nick) : QVariant(qint64(g_value_get_enum(value)));
    }
    default: {
        // The serialized text is newly allocated and must be freed here; a value that cannot be
        // serialized gives null and becomes an empty string.
        gchar *text = gst_value_serialize(value);
        const QString serialized = QString::fromUtf8(text ? text : "");
        g_free(text);
        return serialized;
    }
    }
}

// Reduces a URL to its bare host: "turn:user@host:3478?transport=tcp" loses the scheme, then
// "user@", then everything from the next colon, leaving "host".
QString hostOf(const QString &url)
{
    QString rest = url.mid(url.indexOf(QLatin1Char(':')) + 1);
    if (rest.startsWith(QLatin1String("//"))) {
        rest = rest.mid(2);
    }
    rest = rest.mid(rest.lastIndexOf(QLatin1Char('@')) + 1);
    // An IPv6 host contains colons itself, so it is cut at its brackets before the port search:
    // "[::1]:3478" gives "::1".
    if (rest.startsWith(QLatin1Char('['))) {
        return rest.mid(1, rest.indexOf(QLatin1Char(']')) - 1);
    }
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[:?/]")));
    return end < 0 ? rest : rest.left(end);
}

// libnice's type preference for candidates relayed over UDP (30); relays over TCP and TLS get less.
bool relaysOverUdp(const QVariantMap &candidate)
{
    // The type preference is the top byte of the 32-bit ICE priority: 503316480 >> 24 is 30 and
    // counts as UDP, one less gives 29 and does not. A missing priority reads as 0, so not UDP.
    return (candidate.value(QStringLiteral("priority")).toULongLong() >> 24) >= 30;
}

// Transport must agree; among those URLs an equal host wins at once, otherwise the first one is
// returned, or an empty string when there is none.
QString matchingTurnUrl(const QVariantMap &candidate, const QStringList &turnUrls)
{
    const QString serverHost = candidate.value(QStringLiteral("url")).toString();
    const bool overUdp = relaysOverUdp(candidate);
    QString sameTransport;
    for (const QString &url : turnUrls) {
        const QString lower = url.trimmed().toLower();
        if (!lower.startsWith(QLatin1String("turn:")) && !lower.startsWith(QLatin1String("turns:"))) {
            continue;
        }
        // "tcp" and "tls" both count as not UDP, since the priority test does not tell them apart.
        if ((relayProtocolForUrl(url) == QLatin1String("udp")) != overUdp) {
            continue;
        }
        if (hostOf(url) == serverHost) {
            return url;
        }
        if (sameTransport.isEmpty()) {
            sameTransport = url;
        }
    }
    return sameTransport;
}

} // namespace

// "local-candidate-id" becomes "localCandidateId"; empty parts from doubled or outer dashes are
// dropped, and an empty key stays empty.
QString camelCaseKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QString out = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        out += parts[i].left(1).toUpper() + parts[i].mid(1);
    }
    return out;
}

QString relayProtocolForUrl(const QString &url)
{
    const QString lower = url.trimmed().toLower();
    // Tested before the transport parameter, so a "turns:" URL with "transport=tcp" is "tls" and
    // not "tcp".
    if (lower.startsWith(QLatin1String("turns:"))) {
        return QStringLiteral("tls");
    }
    if (lower.contains(QLatin1String("transport=tcp"))) {
        return QStringLiteral("tcp");
    }
    return QStringLiteral("udp");
}

QList<RtcStatsReport> fromWebrtcbin(const GstStructure *stats)
{
    QList<RtcStatsReport> reports;
    if (!stats) {
        return reports;
    }
    const int count = gst_structure_n_fields(stats);
    for (int i = 0; i < count; ++i) {
        const GValue *entry = gst_structure_get_value(stats, gst_structure_nth_field_name(stats, i));
        // Each report is a nested structure; fields of other kinds carry none and are skipped.
        if (!entry || !GST_VALUE_HOLDS_STRUCTURE(entry)) {
            continue;
        }
        const GstStructure *fields = gst_value_get_structure(entry);
        RtcStatsReport report;
        const int fieldCount = gst_structure_n_fields(fields);
        for (int f = 0; f < fieldCount; ++f) {
            const char *name = gst_structure_nth_field_name(fields, f);
            const QVariant value = toVariant(gst_structure_get_value(fields, name));
            const QString key = QString::fromUtf8(name);
            if (key == QLatin1String("id")) {
                report.id = value.toString();
            } else if (key == QLatin1String("type")) {
                report.type = value.toString();
            } else if (key == QLatin1String("timestamp")) {
                report.timestamp = value.toDouble();
            } else {
                report.values.insert(camelCaseKey(key), value);
            }
        }
        reports.append(report);
    }
    return reports;
}

QList<RtcStatsReport> completed(QList<RtcStatsReport> reports, const QStringList &turnUrls)
{
    // Collected in a pass of its own, because a candidate may stand in the list before the pair
    // that names it.
    QHash<QString, QString> candidateSides;
    for (const RtcStatsReport &report : reports) {
        if (report.type == QLatin1String("candidate-pair")) {
            candidateSides.insert(report.values.value(QStringLiteral("localCandidateId")).toString(),
                                  QStringLiteral("local-candidate"));
            candidateSides.insert(report.values.value(QStringLiteral("remoteCandidateId")).toString(),
                                  QStringLiteral("remote-candidate"));
        }
    }
    const QString relayProtocolKey = QStringLiteral("relayProtocol");
    for (RtcStatsReport &report : reports) {
        if (report.values.value(relayProtocolKey).toString() == QLatin1String("none")) {
            report.values.remove(relayProtocolKey);
        }
        if (const auto side = candidateSides.constFind(report.id); side != candidateSides.constEnd()) {
            report.type = *side;
        }
        // Relies on the type set just above. Remote relay candidates are left alone, as the
        // configured URLs describe this side's servers.
        if (report.type != QLatin1String("local-candidate")
            || report.values.value(QStringLiteral("candidateType")).toString() != QLatin1String("relay")) {
            continue;
        }
        const QString url = matchingTurnUrl(report.values, turnUrls);
        if (!url.isEmpty()) {
            // Replaces the host that the match has just read from "url" with the full URL, so the
            // matching has to come first.
            report.values.insert(QStringLiteral("url"), url);
            report.values.insert(relayProtocolKey, relayProtocolForUrl(url));
        }
    }
    return reports;
}

} // namespace RtcStatsMapper
