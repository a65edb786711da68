#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// The scripted scenarios an automated run can carry out.
enum class DesktopAutomationScenario { liveTurnCall, remoteDesktopSmoke, groupCallCap };

Q_DECLARE_METATYPE(DesktopAutomationScenario)

namespace DesktopAutomationScenarios {

// "live_turn_call", "remote_desktop_smoke", "group_call_cap": how a configuration names it.
QString configValue(DesktopAutomationScenario scenario);
// "liveTurnCall", ...: how the state and report files name it.
QString memberName(DesktopAutomationScenario scenario);
// Exact match of a configuration value only.
std::optional<DesktopAutomationScenario> fromConfigValue(const QString &text);

} // namespace DesktopAutomationScenarios
