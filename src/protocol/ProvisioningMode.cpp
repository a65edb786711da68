#include "protocol/ProvisioningMode.h"

QString provisioningModeName(ProvisioningMode mode)
{
    switch (mode) {
    case ProvisioningMode::newAccount:
        return QStringLiteral("newAccount");
    case ProvisioningMode::linkedDevice:
        return QStringLiteral("linkedDevice");
    }
    return QStringLiteral("newAccount");
}

std::optional<ProvisioningMode> provisioningModeFromName(const QString &name)
{
    for (const ProvisioningMode mode : {ProvisioningMode::newAccount, ProvisioningMode::linkedDevice}) {
        if (name == provisioningModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}
