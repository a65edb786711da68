#pragma once

#include "automation/DesktopAutomationScenario.h"

#include <QString>
#include <QStringList>

#include <optional>

// The texts a configuration gives before validation, from the environment or from automation.json.
struct DesktopAutomationConfigValues
{
    QString scenario;
    QString role;
    QString rootDir;
    QString autoExit;
    std::optional<QString> inviteCode;
    QString expectedRoles;
    QString hostRole;
    QString groupTitle;
    std::optional<QString> configFilePath;
    std::optional<QString> seedManifestPath;
};

// One automated run's configuration. Immutable; only the factories below build one, and each gives
// none for anything that does not configure a complete run.
struct DesktopAutomationConfig
{
    DesktopAutomationScenario scenario = DesktopAutomationScenario::liveTurnCall;
    // Lower case.
    QString role;
    // The run folder every instance shares; never empty.
    QString rootDir;
    bool autoExit = true;
    // Distinct, lower case, in the configured order; at least one.
    QStringList expectedRoles;
    QString hostRole;
    QString groupTitle;
    std::optional<QString> inviteCode;
    // The automation.json this came from; none for the environment.
    std::optional<QString> configFilePath;
    std::optional<QString> seedManifestPath;

    // The instance this one pairs with (the first other expected role in a group room).
    QString otherRoleName() const;

    // From the TALVO_DESKTOP_AUTOMATION_* variables.
    static std::optional<DesktopAutomationConfig> load();
    // From the text of the automation.json at `path`. Throws FormatException for text that is not
    // a JSON object.
    static std::optional<DesktopAutomationConfig> fromPersistedText(const QString &text, const QString &path);
    // From the automation.json at `path`; none when there is no such file. Read failures are thrown.
    static std::optional<DesktopAutomationConfig> loadPersisted(const QString &path);
    // The common validation of both sources.
    static std::optional<DesktopAutomationConfig> fromValues(const DesktopAutomationConfigValues &values);

    friend bool operator==(const DesktopAutomationConfig &, const DesktopAutomationConfig &) = default;
};
