/*
 * Checks which colours the theme hands out for each mode and how the chat colours move when the
 * mode changes. Tests set the mode on ThemeNotifier and read the result from AppTheme; both are
 * shared by the whole process, so cleanup() has to put back the dark mode and the default platform
 * check. The mixing of two colour tables is tested on its own, without the singletons.
 */
#include "support/TestRegistry.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/ChatColors.h"
#include "ui/theme/ThemeNotifier.h"

#include <QSignalSpy>
#include <QTest>

class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        AppTheme::setPlatformPrefersDark({});
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void startsDark()
    {
        QVERIFY(AppTheme::instance().dark());
        QCOMPARE(AppTheme::instance().colors().screenBackground, QColor(0xFF181818));
        QCOMPARE(AppTheme::instance().chatColors(), ChatColors::dark());
    }

    void theModePicksItsTable_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("dark");
        // Both fixed modes are paired with the opposite platform setting, so a row passes only if
        // the platform is ignored.
        QTest::newRow("light") << ThemeMode::light << true << false;
        QTest::newRow("dark") << ThemeMode::dark << false << true;
        QTest::newRow("system, dark palette") << ThemeMode::system << true << true;
        QTest::newRow("system, light palette") << ThemeMode::system << false << false;
    }
    void theModePicksItsTable()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, platformDark);
        QFETCH(bool, dark);
        AppTheme::setPlatformPrefersDark([platformDark] { return platformDark; });
        ThemeNotifier::instance().setValue(mode);
        const ThemePalette palette = AppTheme::instance().colors();
        QCOMPARE(palette.isDark, dark);
        QCOMPARE(palette.primary, dark ? QColor(0xFF4DD0E1) : QColor(0xFF00ACC1));
        QCOMPARE(palette.errorContainer, dark ? QColor(0xFF5C1B1B) : QColor(0xFFFFDAD6));
        QCOMPARE(palette.chat, dark ? ChatColors::dark() : ChatColors::light());
    }

    void chatColorsMoveToTheNewThemeWhenItChanges()
    {
        QSignalSpy steps(&AppTheme::instance(), &AppTheme::chatColorsChanged);
        ThemeNotifier::instance().setValue(ThemeMode::light);
        QVERIFY(!AppTheme::instance().dark());
        QTRY_COMPARE(AppTheme::instance().chatColors(), ChatColors::light());
        // At least two signals mean that the colours passed through a step in between, while
        // dark() had already switched at once.
        QVERIFY(steps.count() >= 2);
    }

    void lerpMixesEachColour_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<QColor>("outgoing");
        QTest::newRow("start") << 0.0 << QColor(0xFFE0F7FA);
        QTest::newRow("end") << 1.0 << QColor(0xFF1A5C64);
        // Each channel is the mean of both ends: red (224 + 26) / 2 = 125, green (247 + 92) / 2 =
        // 169.5, blue (250 + 100) / 2 = 175.
        QTest::newRow("half") << 0.5 << QColor::fromRgbF(float((0xE0 + 0x1A) / 2.0 / 255), float((0xF7 + 0x5C) / 2.0 / 255),
                                                         float((0xFA + 0x64) / 2.0 / 255));
    }
    void lerpMixesEachColour()
    {
        QFETCH(double, t);
        QFETCH(QColor, outgoing);
        const ChatColors mixed = ChatColors::light().lerp(ChatColors::dark(), t);
        // Compared as 8-bit values, because QColor stores finer channels that may differ slightly
        // after mixing.
        QCOMPARE(mixed.outgoingBubble().rgba(), outgoing.rgba());
        QCOMPARE(mixed.statusGreen(), QColor(0xFF4CAF50));
    }
};

TALVO_TEST_MAIN(TestAppTheme)
#include "tst_apptheme.moc"
