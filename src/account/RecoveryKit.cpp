/*
 * Builds recovery kits from a signed-in session, writes them as JSON or as labelled text lines,
 * and reads both forms back. Parsing looks at the first character to choose the form, then hands
 * over to one reader for JSON objects or another for text lines. Both readers trim the values and
 * insist on a UIN, a secret, a host and a port from 1 to 65535. Failures leave as FormatException,
 * so a caller gets a complete kit or none.
 */
#include "account/RecoveryKit.h"

#include "platform/Clock.h"
#include "platform/FormatException.h"
#include "platform/JsonFieldReader.h"
#include "protocol/AccountSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kitType = QStringLiteral("talvo-recovery-kit");
// Written as the first line of the share text, but not looked for when reading: the labelled lines
// alone decide whether a text is a kit.
const QString shareTextTitle = QStringLiteral("talvo recovery kit v1");
// Written into each JSON kit and required when reading one, so raising it makes kits exported
// earlier unreadable unless the reader also accepts the old number.
constexpr int kitVersion = 1;
constexpr int highestPort = 65535;

QDateTime nowUtc()
{
    return Clock::instance().now().toUTC();
}

// The format pattern writes no zone, so the time is converted to UTC first and the Z added by
// hand: 14:00 at +02:00 becomes 12:00:00.000Z.
QString isoText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Being noreturn, it lets callers dereference an optional right after the check that calls it.
[[noreturn]] void fail(const char *text)
{
    throw FormatException(QString::fromLatin1(text));
}

// Ports above the highest one are refused with their own text rather than wrapped into an int.
int checkedPort(double port)
{
    if (port > highestPort) {
        fail("Recovery kit server port is out of range.");
    }
    return static_cast<int>(port);
}

// Checks type and version before any other field, so a foreign document is reported as such and
// not as a kit with missing fields.
RecoveryKit fromJsonObject(const QJsonObject &json)
{
    const JsonFieldReader read(json, QStringLiteral("Recovery kit"));
    if (json.value(QStringLiteral("type")) != QJsonValue(kitType)) {
        fail("Unexpected recovery kit type.");
    }
    const auto version = read.optionalNumber(QStringLiteral("version"));
    if (!version || std::trunc(*version) != kitVersion) {
        fail("Unsupported recovery kit version.");
    }
    const QJsonValue serverValue = json.value(QStringLiteral("server"));
    if (!serverValue.isObject()) {
        fail("Recovery kit is missing server details.");
    }
    const JsonFieldReader server(serverValue.toObject(), QStringLiteral("Recovery kit server"));
    const QString host = server.optionalString(QStringLiteral("host")).value_or(QString()).trimmed();
    // An absent port becomes 0 and counts as missing, as does 0.5 once truncated. A port of 70000
    // passes the check below and is refused by checkedPort, before the cast to int.
    const double port = std::trunc(server.optionalNumber(QStringLiteral("port")).value_or(0));
    const QString uin = read.optionalString(QStringLiteral("uin")).value_or(QString()).trimmed();
    const QString secret = read.optionalString(QStringLiteral("recoverySecret")).value_or(QString()).trimmed();
    if (host.isEmpty() || port <= 0 || uin.isEmpty() || secret.isEmpty()) {
        fail("Recovery kit is missing required fields.");
    }

    RecoveryKit kit{uin, secret, host, checkedPort(port), nowUtc()};
    // The export time is optional: when it is absent, not a string or unreadable, the kit keeps
    // the time of reading set above.
    const QJsonValue exportedAt = json.value(QStringLiteral("exportedAt"));
    if (exportedAt.isString()) {
        const QDateTime time = QDateTime::fromString(exportedAt.toString(), Qt::ISODateWithMs);
        if (time.isValid()) {
            kit.exportedAt = time.toUTC();
        }
    }
    return kit;
}

// The match on the first line that matches; nothing when no line does.
std::optional<QRegularExpressionMatch> firstMatchingLine(const QStringList &lines, const QRegularExpression &pattern)
{
    for (const QString &line : lines) {
        QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch()) {
            return match;
        }
    }
    return std::nullopt;
}

QRegularExpression linePattern(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

RecoveryKit fromShareText(const QString &text)
{
    // Each pattern is matched against a single line, so ^ and $ stand for that line's ends. The
    // trailing \s* also takes the carriage return that splitting at \n leaves behind in text with
    // Windows line ends. Labels and secret match in either case.
    static const QRegularExpression uinPattern = linePattern(R"(^UIN:\s*([0-9]+)\s*$)");
    static const QRegularExpression secretPattern = linePattern(R"(^(?:Recovery secret|Secret):\s*([A-Z0-9-]+)\s*$)");
    static const QRegularExpression serverPattern = linePattern(R"(^Server:\s*([A-Za-z0-9._-]+):([0-9]+)\s*$)");

    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto uin = firstMatchingLine(lines, uinPattern);
    if (!uin) {
        fail("Recovery kit is missing UIN.");
    }
    const auto secret = firstMatchingLine(lines, secretPattern);
    if (!secret) {
        fail("Recovery kit is missing the recovery secret.");
    }
    const auto server = firstMatchingLine(lines, serverPattern);
    if (!server) {
        fail("Recovery kit is missing the server address.");
    }
    // The pattern admits any number of digits; a number too long for qlonglong clears isNumber and
    // is reported as out of range too.
    bool isNumber = false;
    const qlonglong port = server->captured(2).toLongLong(&isNumber);
    if (!isNumber || port < 1 || port > highestPort) {
        fail("Recovery kit server port is out of range.");
    }
    // The "Exported at" line is not read, so a kit that went through the share text carries the
    // time of reading and need not compare equal to the one exported.
    return RecoveryKit{uin->captured(1).trimmed(), secret->captured(1).trimmed(), server->captured(1).trimmed(),
                       static_cast<int>(port), nowUtc()};
}

} // namespace

RecoveryKit RecoveryKit::fromSession(const AccountSession &session)
{
    const QString secret = session.recoverySecret.value_or(QString()).trimmed();
    if (secret.isEmpty()) {
        fail("This session does not contain a recovery secret.");
    }
    return RecoveryKit{session.uin, secret, session.serverHost, session.serverPort, nowUtc()};
}

OrderedJsonObject RecoveryKit::toJson() const
{
    return OrderedJsonObject()
        .insert(u"type", kitType)
        .insert(u"version", kitVersion)
        .insert(u"uin", uin)
        .insert(u"recoverySecret", recoverySecret)
        .insert(u"server", OrderedJsonObject().insert(u"host", host).insert(u"port", port))
        .insert(u"exportedAt", isoText(exportedAt));
}

QByteArray RecoveryKit::toJsonString() const
{
    return toJson().toIndentedJson(2);
}

// The UIN, secret and server labels have to keep matching the patterns in fromShareText, or
// parse() can no longer read what is written here.
QString RecoveryKit::toShareText() const
{
    return QStringList{shareTextTitle, QStringLiteral("UIN: ") + uin,
                       QStringLiteral("Recovery secret: ") + recoverySecret,
                       QStringLiteral("Server: ") + host + QLatin1Char(':') + QString::number(port),
                       QStringLiteral("Exported at: ") + isoText(exportedAt)}
        .join(QLatin1Char('\n'));
}

RecoveryKit RecoveryKit::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        fail("Recovery kit is empty.");
    }
    // Anything not starting with a brace is taken as share text, so a JSON array, for example,
    // fails with the message about a missing UIN.
    if (!trimmed.startsWith(QLatin1Char('{'))) {
        return fromShareText(trimmed);
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(QStringLiteral("Recovery kit is not valid JSON: ") + error.errorString());
    }
    if (!document.isObject()) {
        fail("Recovery kit JSON must be an object.");
    }
    return fromJsonObject(document.object());
}
