#pragma once

#include "platform/ValueNotifier.h"

#include <QString>

#include <optional>

// The interface language the user picked for this run: "en", "ru", or none to follow the system.
// Never saved, so every start follows the system again.
class LocaleNotifier final : public ValueNotifier<std::optional<QString>>
{
public:
    static LocaleNotifier &instance();

private:
    LocaleNotifier() = default;
};
