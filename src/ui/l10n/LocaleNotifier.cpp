/*
 * Gives out the one shared instance, built on the first call.
 */
#include "ui/l10n/LocaleNotifier.h"

LocaleNotifier &LocaleNotifier::instance()
{
    static LocaleNotifier notifier;
    return notifier;
}
