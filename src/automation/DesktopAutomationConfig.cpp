/*
 * Builds the configuration of an automation run from environment variables or from a JSON text.
 * Both sources only gather raw texts into DesktopAutomationConfigValues; fromValues() then parses
 * them, fills in defaults and checks the role, so the two follow the same rules from there on. An
 * empty result means that no usable run is configured, while persisted text that is not a JSON
 * object throws a FormatException.
 */
#include "automation/DesktopAutomationConfig.h"

#include "platform/FormatException.h"
#include "platform/TextFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString defaultGroupTitle = QStringLiteral("Stand Core");

std::optional<QString> environmentValue(const char *name)
{
    // Keeps an absent variable apart from an empty one, a difference load() needs for the
    // auto-exit setting.
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name);
}

QString environmentText(const char *name)
{
    // For settings where absent, empty and blank all mean the same: each gives an empty text.
    return environmentValue(name).value_or(QString()).trimmed();
}

// A JSON value written as text: strings as they are, true as "true", 1 as "1".
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // Reached for a null item in an expectedRoles array, which parseExpectedRoles() later
        // drops as an empty piece. member() filters null out before it gets here.
        break;
    }
    return {};
}

std::optional<QString> member(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A member set to null counts as absent. So "autoExit": null falls back to the default "1",
    // while "autoExit": "" stays an empty text and means off.
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    return textForm(value);
}

QString expectedRolesText(const QJsonObject &object)
{
    const QJsonValue value = object.value(QLatin1String("expectedRoles"));
    // The roles may be a JSON array or one comma-separated text. An array is joined to the same
    // form, ["Alpha", "beta"] to "Alpha,beta", so that parseExpectedRoles() has one format to
    // handle.
    if (!value.isArray()) {
        return member(object, "expectedRoles").value_or(QString());
    }
    QStringList items;
    for (const QJsonValue &item : value.toArray()) {
        items.append(textForm(item));
    }
    return items.join(u',');
}

QStringList defaultRoles(DesktopAutomationScenario scenario)
{
    switch (scenario) {
    case DesktopAutomationScenario::liveTurnCall:
        return {QStringLiteral("caller"), QStringLiteral("callee")};
    case DesktopAutomationScenario::remoteDesktopSmoke:
        return {QStringLiteral("viewer"), QStringLiteral("host")};
    // Leaves the switch so that the return after it also serves as the function's last path. With
    // each scenario listed and no default label, a compiler can warn when a new one is not
    // handled; the switches below do the same.
    case DesktopAutomationScenario::groupCallCap:
        break;
    }
    return {QStringLiteral("alpha"), QStringLiteral("beta"),    QStringLiteral("gamma"),
            QStringLiteral("delta"), QStringLiteral("epsilon"), QStringLiteral("zeta")};
}

QStringList parseExpectedRoles(const QString &text, DesktopAutomationScenario scenario)
{
    QStringList roles;
    // " Alpha,beta,,ALPHA" gives alpha and beta: pieces are trimmed and lowercased, and empty or
    // repeated ones dropped. The order of first appearance is kept, since it decides the default
    // host and the paired role of a group run. If nothing is left, the scenario's defaults step
    // in, so the list is never empty.
    for (const QString &piece : text.split(u',')) {
        const QString role = piece.trimmed().toLower();
        if (!role.isEmpty() && !roles.contains(role)) {
            roles.append(role);
        }
    }
    return roles.isEmpty() ? defaultRoles(scenario) : roles;
}

QString defaultHostRole(DesktopAutomationScenario scenario, const QStringList &expectedRoles)
{
    switch (scenario) {
    case DesktopAutomationScenario::liveTurnCall:
        return QStringLiteral("caller");
    case DesktopAutomationScenario::remoteDesktopSmoke:
        return QStringLiteral("host");
    case DesktopAutomationScenario::groupCallCap:
        break;
    }
    // first() needs a list that is not empty, which parseExpectedRoles() ensures.
    return expectedRoles.first();
}

bool roleFits(DesktopAutomationScenario scenario, const QString &role, const QStringList &expectedRoles)
{
    switch (scenario) {
    case DesktopAutomationScenario::liveTurnCall:
        return role == QLatin1String("caller") || role == QLatin1String("callee");
    case DesktopAutomationScenario::remoteDesktopSmoke:
        return role == QLatin1String("viewer") || role == QLatin1String("host");
    case DesktopAutomationScenario::groupCallCap:
        break;
    }
    // The two-role scenarios above accept only their fixed names, whatever the expected roles say.
    // A group run takes its names from the list and needs at least two; as the list has no
    // repeats, otherRoleName() then finds another role.
    return expectedRoles.contains(role) && expectedRoles.size() >= 2;
}

bool isOn(const QString &text)
{
    const QString normalized = text.trimmed().toLower();
    // Anything else is off, be it an empty text, "0" or an unknown word such as "y".
    return normalized == QLatin1String("1") || normalized == QLatin1String("true") || normalized == QLatin1String("yes")
        || normalized == QLatin1String("on");
}

// After this, an optional that is set holds a text that is not empty, so users of the config need
// to test only whether it is set.
std::optional<QString> noneWhenEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

QString DesktopAutomationConfig::otherRoleName() const
{
    switch (scenario) {
    case DesktopAutomationScenario::liveTurnCall:
        return role == QLatin1String("caller") ? QStringLiteral("callee") : QStringLiteral("caller");
    case DesktopAutomationScenario::remoteDesktopSmoke:
        return role == QLatin1String("viewer") ? QStringLiteral("host") : QStringLiteral("viewer");
    case DesktopAutomationScenario::groupCallCap:
        break;
    }
    // Takes the first expected role that is not the own one, so pairs need not be mutual: with
    // alpha, beta and gamma, alpha gets beta, while beta and gamma both get alpha.
    for (const QString &candidate : expectedRoles) {
        if (candidate != role) {
            return candidate;
        }
    }
    return {};
}

std::optional<DesktopAutomationConfig> DesktopAutomationConfig::load()
{
    DesktopAutomationConfigValues values;
    values.scenario = environmentText("TALVO_DESKTOP_AUTOMATION_SCENARIO").toLower();
    values.role = environmentText("TALVO_DESKTOP_AUTOMATION_ROLE").toLower();
    values.rootDir = environmentText("TALVO_DESKTOP_AUTOMATION_DIR");
    // All three are required. If one is missing or blank, the result is empty and the other
    // variables are not looked at.
    if (values.scenario.isEmpty() || values.role.isEmpty() || values.rootDir.isEmpty()) {
        return std::nullopt;
    }
    // Present but empty is the empty text, which is off; only an absent variable means on.
    values.autoExit = environmentValue("TALVO_DESKTOP_AUTOMATION_AUTO_EXIT").value_or(QStringLiteral("1"));
    if (const auto invite = environmentValue("TALVO_DESKTOP_AUTOMATION_INVITE_CODE")) {
        values.inviteCode = invite->trimmed();
    }
    values.expectedRoles = environmentText("TALVO_DESKTOP_AUTOMATION_EXPECTED_ROLES");
    values.hostRole = environmentText("TALVO_DESKTOP_AUTOMATION_HOST_ROLE");
    values.groupTitle = environmentText("TALVO_DESKTOP_AUTOMATION_GROUP_TITLE");
    if (const auto manifest = environmentValue("TALVO_DESKTOP_AUTOMATION_SEED_MANIFEST")) {
        values.seedManifestPath = manifest->trimmed();
    }
    return fromValues(values);
}

std::optional<DesktopAutomationConfig> DesktopAutomationConfig::fromPersistedText(const QString &text,
                                                                                  const QString &path)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Broken JSON throws and does not return an empty result, so a caller can tell a damaged file
    // from one that does not describe a usable run.
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(error.errorString());
    }
    if (!document.isObject()) {
        throw FormatException(QStringLiteral("automation.json must be a JSON object."));
    }
    const QJsonObject object = document.object();
    DesktopAutomationConfigValues values;
    values.scenario = member(object, "scenario").value_or(QString());
    values.role = member(object, "role").value_or(QString()).trimmed().toLower();
    values.rootDir = member(object, "rootDir").value_or(QString()).trimmed();
    values.autoExit = member(object, "autoExit").value_or(QStringLiteral("1"));
    values.inviteCode = member(object, "inviteCode");
    values.expectedRoles = expectedRolesText(object);
    values.hostRole = member(object, "hostRole").value_or(QString()).trimmed().toLower();
    values.groupTitle = member(object, "groupTitle").value_or(QString()).trimmed();
    if (const auto manifest = member(object, "seedManifestPath")) {
        values.seedManifestPath = manifest->trimmed();
    }
    // Set only for a persisted configuration; load() leaves it at its default.
    values.configFilePath = path;
    return fromValues(values);
}

std::optional<DesktopAutomationConfig> DesktopAutomationConfig::loadPersisted(const QString &path)
{
    // A missing file simply means that nothing is configured. One that exists has to parse, or the
    // exception from fromPersistedText() passes through to the caller.
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    return fromPersistedText(TextFile::readUtf8(path), path);
}

std::optional<DesktopAutomationConfig> DesktopAutomationConfig::fromValues(const DesktopAutomationConfigValues &values)
{
    const auto scenario = DesktopAutomationScenarios::fromConfigValue(values.scenario);
    // Without a folder the run's files would land at the file-system root.
    if (!scenario || values.rootDir.isEmpty()) {
        return std::nullopt;
    }
    DesktopAutomationConfig config;
    config.scenario = *scenario;
    config.role = values.role;
    config.rootDir = values.rootDir;
    config.autoExit = isOn(values.autoExit);
    // Has to come before the next two steps: the default host of a group run is the first of these
    // roles, and roleFits() checks the own role against them.
    config.expectedRoles = parseExpectedRoles(values.expectedRoles, *scenario);
    config.hostRole = values.hostRole.isEmpty() ? defaultHostRole(*scenario, config.expectedRoles) : values.hostRole;
    if (!roleFits(*scenario, config.role, config.expectedRoles)) {
        return std::nullopt;
    }
    // Trimmed before the test for empty, so a code of nothing but blanks also ends up as none.
    config.inviteCode = noneWhenEmpty(values.inviteCode ? std::optional(values.inviteCode->trimmed()) : std::nullopt);
    config.seedManifestPath = noneWhenEmpty(values.seedManifestPath);
    config.groupTitle = values.groupTitle.isEmpty() ? defaultGroupTitle : values.groupTitle;
    config.configFilePath = values.configFilePath;
    return config;
}
