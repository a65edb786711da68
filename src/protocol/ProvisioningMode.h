#pragma once

#include <QString>

#include <optional>

// How this device got its account.
enum class ProvisioningMode { newAccount, linkedDevice };

QString provisioningModeName(ProvisioningMode mode);

// The value named by the text, compared exactly; nothing for any other text.
std::optional<ProvisioningMode> provisioningModeFromName(const QString &name);
