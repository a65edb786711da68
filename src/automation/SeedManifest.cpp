/*
 * Loads one account from a JSON seed file. The role picks an alias, the file is parsed, and the
 * lookup goes from the root object through the personas map to the entry under that alias. Each
 * level is checked before the next is read, so the exception names the first thing that was wrong.
 */
#include "automation/SeedManifest.h"

#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "platform/TextFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

QString aliasForRole(const QString &role)
{
    if (role == QLatin1String("viewer")) {
        return QStringLiteral("alpha");
    }
    if (role == QLatin1String("host")) {
        return QStringLiteral("beta");
    }
    throw StateError(QStringLiteral("No seed persona mapping for role ") + role + u'.');
}

// Lets the manifest write a value quoted or bare: 12345 and "12345" both give the text 12345.
// Null, an array, an object or an absent key gives nullopt.
std::optional<QString> seedText(const QJsonValue &value)
{
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return value.toVariant().toString();
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return std::nullopt;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

namespace SeedManifest {

SeedPersona loadPersona(const QString &path, const QString &role)
{
    // Resolved before the file is read, so an unknown role throws without touching the disk.
    const QString alias = aliasForRole(role);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(TextFile::readUtf8(path).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(error.errorString());
    }
    if (!document.isObject()) {
        throw StateError(QStringLiteral("Seed manifest is not a JSON object: ") + path);
    }
    // An absent key yields an undefined value, so the isObject check covers both a missing map and
    // one of the wrong type.
    const QJsonValue personas = document.object().value(QLatin1String("personas"));
    if (!personas.isObject()) {
        throw StateError(QStringLiteral("Seed manifest has no personas map: ") + path);
    }
    const QJsonValue entry = personas.toObject().value(alias);
    if (!entry.isObject()) {
        throw StateError(QStringLiteral("Seed manifest missing persona ") + quoted(alias) + QStringLiteral(": ")
                         + path);
    }
    const auto uinText = seedText(entry.toObject().value(QLatin1String("uin")));
    const auto secret = seedText(entry.toObject().value(QLatin1String("recoverySecret")));
    // An empty uin passes here and fails in the number parse below; an empty secret has to be
    // stopped here because nothing later looks at it.
    if (!uinText || !secret || secret->isEmpty()) {
        throw StateError(QStringLiteral("Seed persona ") + quoted(alias)
                         + QStringLiteral(" is missing uin or recoverySecret: ") + path);
    }
    bool ok = false;
    // The whole text must be a base 10 integer that fits 64 bits: "12a", "1.5" and the "true" of a
    // JSON boolean all end in FormatException.
    const qint64 uin = uinText->toLongLong(&ok);
    if (!ok) {
        throw FormatException(QStringLiteral("Seed persona ") + quoted(alias)
                              + QStringLiteral(" has a UIN that is not a number: ") + *uinText);
    }
    return SeedPersona{alias, uin, *secret};
}

} // namespace SeedManifest
