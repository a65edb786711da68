/*
 * Creates the one shared theme mode holder on first use.
 */
#include "ui/theme/ThemeNotifier.h"

ThemeNotifier &ThemeNotifier::instance()
{
    static ThemeNotifier notifier;
    return notifier;
}
