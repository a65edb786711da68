/*
 * Turns the argument text of a window into a typed value, and typed values back into JSON.
 * startWindowArguments awaits the text and passes it to fromEncoded, which picks the window kind
 * and leaves the viewer's keys to fromJson. The parsing steps throw FormatException on bad input;
 * startWindowArguments swallows it and falls back to the main window. The viewer's toJson writes
 * no "type", so its output alone reads back as the main window.
 */
#include "ui/shell/AppWindowArguments.h"

#include "platform/FormatException.h"
#include "settings/StoragePaths.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

const QString viewerType = QStringLiteral("remote_desktop_viewer");

// Throws on every call, so callers need no return after it.
void refuseType(const QString &key, const char *expected)
{
    throw FormatException(QStringLiteral("Window argument %1 must be %2 or null.").arg(key, QLatin1String(expected)));
}

// A missing key and a null both give nullopt, while an empty string stays a present value.
std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        refuseType(key, "a string");
    }
    return value.toString();
}

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject RemoteDesktopViewerWindowArguments::toJson() const
{
    return {{QStringLiteral("conversationId"), conversationId},
            {QStringLiteral("peerName"), peerName},
            {QStringLiteral("profileRoot"), orNull(profileRoot)},
            {QStringLiteral("profileName"), orNull(profileName)}};
}

RemoteDesktopViewerWindowArguments RemoteDesktopViewerWindowArguments::fromJson(const QJsonObject &json)
{
    RemoteDesktopViewerWindowArguments arguments;
    const QJsonValue id = json.value(QStringLiteral("conversationId"));
    if (id.isDouble()) {
        // Drops the fraction towards zero: 42.9 becomes 42 and -1.5 becomes -1.
        arguments.conversationId = qint64(std::trunc(id.toDouble()));
    } else if (!id.isUndefined() && !id.isNull()) {
        refuseType(QStringLiteral("conversationId"), "a number");
    }
    arguments.peerName = optionalText(json, QStringLiteral("peerName")).value_or(QString());
    arguments.profileRoot = optionalText(json, QStringLiteral("profileRoot"));
    arguments.profileName = optionalText(json, QStringLiteral("profileName"));
    return arguments;
}

AppWindowArguments AppWindowArguments::fromEncoded(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return {};
    }
    // Wrapped in an array, since the JSON reader takes only an object or an array at the top.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &error);
    // The count catches what the wrapping lets through: the text {},{} parses well as an array,
    // but holds two values.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        throw FormatException(QStringLiteral("Window arguments are not JSON: %1").arg(error.errorString()));
    }
    const QJsonValue value = document.array().first();
    if (!value.isObject()) {
        throw FormatException(QStringLiteral("Window arguments must be a JSON object."));
    }
    const QJsonObject json = value.toObject();
    const QJsonValue type = json.value(QStringLiteral("type"));
    // Checked before the comparison below, because toString() gives an empty string for a number,
    // which would then pass silently as the main window.
    if (!type.isUndefined() && !type.isNull() && !type.isString()) {
        refuseType(QStringLiteral("type"), "a string");
    }
    // A missing or null type also ends here, as do unknown names; the viewer's keys are then not
    // checked at all.
    if (type.toString() != viewerType) {
        return {};
    }
    return RemoteDesktopViewerWindowArguments::fromJson(json);
}

QJsonObject AppWindowArguments::toJson() const
{
    return std::visit([](const auto &arguments) { return arguments.toJson(); }, _value);
}

QCoro::Task<AppWindowArguments> startWindowArguments(WindowArgumentText readText)
{
    AppWindowArguments arguments;
    try {
        if (readText) {
            arguments = AppWindowArguments::fromEncoded(co_await readText());
        }
    } catch (...) {
        arguments = {};
    }
    if (const auto *viewer = arguments.viewer()) {
        // Name first, then root, the reverse of the order of the fields; both have the same type,
        // so the compiler would not notice a swap.
        StoragePaths::setRuntimeDesktopProfileOverrides(viewer->profileName, viewer->profileRoot);
    }
    co_return arguments;
}
