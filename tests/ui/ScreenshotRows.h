#pragma once

#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"

#include <QTest>

// The rows of a screenshot test: each page in both languages and both themes.
namespace ScreenshotRows {

inline void add()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<ThemeMode>("theme");
    QTest::newRow("en-dark") << "en" << ThemeMode::dark;
    QTest::newRow("ru-light") << "ru" << ThemeMode::light;
    QTest::newRow("en-light") << "en" << ThemeMode::light;
    QTest::newRow("ru-dark") << "ru" << ThemeMode::dark;
}

// Shows the row's language and theme.
inline void apply()
{
    QFETCH(QString, language);
    QFETCH(ThemeMode, theme);
    LocaleNotifier::instance().setValue(language);
    ThemeNotifier::instance().setValue(theme);
}

} // namespace ScreenshotRows
