#pragma once

#include "platform/ValueNotifier.h"

#include <QMetaType>

// Light, dark, or whatever the platform's palette says.
enum class ThemeMode { light, dark, system };
Q_DECLARE_METATYPE(ThemeMode)

// The theme mode of this run. Starts dark and is never saved.
class ThemeNotifier final : public ValueNotifier<ThemeMode>
{
public:
    static ThemeNotifier &instance();

private:
    ThemeNotifier() : ValueNotifier(ThemeMode::dark) {}
};
