/*
 * Translates scenarios to and from their configuration and report spellings through one table, so
 * reading and writing a name cannot drift apart.
 */
#include "automation/DesktopAutomationScenario.h"

#include <array>

namespace DesktopAutomationScenarios {

namespace {

struct Names
{
    DesktopAutomationScenario scenario;
    const char *configValue;
    const char *memberName;
};

// Rows follow the enum's declaration order because namesOf indexes by the enumerator's value:
// groupCallCap has value 2 and so needs the third row. A new scenario needs a row at its own
// position.
constexpr std::array<Names, 3> names{{
    {DesktopAutomationScenario::liveTurnCall, "live_turn_call", "liveTurnCall"},
    {DesktopAutomationScenario::remoteDesktopSmoke, "remote_desktop_smoke", "remoteDesktopSmoke"},
    {DesktopAutomationScenario::groupCallCap, "group_call_cap", "groupCallCap"},
}};

const Names &namesOf(DesktopAutomationScenario scenario)
{
    return names[static_cast<std::size_t>(scenario)];
}

} // namespace

QString configValue(DesktopAutomationScenario scenario)
{
    return QString::fromLatin1(namesOf(scenario).configValue);
}

QString memberName(DesktopAutomationScenario scenario)
{
    return QString::fromLatin1(namesOf(scenario).memberName);
}

std::optional<DesktopAutomationScenario> fromConfigValue(const QString &text)
{
    // Case and spaces count, so "Live_Turn_Call" gives none.
    for (const Names &entry : names) {
        if (text == QLatin1String(entry.configValue)) {
            return entry.scenario;
        }
    }
    return std::nullopt;
}

} // namespace DesktopAutomationScenarios
