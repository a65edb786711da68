/*
 * Checks how an avatar is derived from a name and a kind: the palette bucket, the background
 * colour, the initial and whether an icon is shown. The checks come in pairs: Qt Test calls the
 * function ending in _data to build a table, then runs its partner once per row, where QFETCH
 * reads the cells by column name. The two halves are tied together by their names alone, so they
 * have to be renamed together. The pairs share no state and can run in any order.
 */
#include "support/TestRegistry.h"
#include "ui/widgets/AvatarLook.h"
#include "ui/widgets/NameHash.h"

#include <QTest>

class TestAvatarLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paletteBucketFollowsTheWrappingNameHash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bucket");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("blanks hash like any text") << QStringLiteral("   ") << 0;
        QTest::newRow("leading blank counts") << QStringLiteral(" Bob") << 5;
        QTest::newRow("short") << QStringLiteral("Bob") << 5;
        QTest::newRow("cyrillic") << QStringLiteral("Алиса") << 4;
        QTest::newRow("surrogate pair") << QStringLiteral("😀x") << 5;
        QTest::newRow("wraps to a positive value") << QStringLiteral("Project Alpha Coordination Room") << 7;
        // Here the hash is negative, yet the bucket must stay within 0 to 7. In C++ a negative
        // number % 8 gives a result from -7 to 0, so a plain remainder could not produce the 7
        // expected here.
        QTest::newRow("wraps to a negative value") << QString(31, QLatin1Char('y')) << 7;
    }
    void paletteBucketFollowsTheWrappingNameHash()
    {
        QFETCH(QString, name);
        QFETCH(int, bucket);
        QCOMPARE(NameHash::bucket(name, 8), bucket);
    }

    void backgroundComesFromTheKindsPaletteOrFixedColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRgb>("colour");
        // Kinds are stored as int because QTest checks the type of each cell against its column.
        // The test function casts the number back to AppAvatarKind::Value.
        QTest::newRow("empty person") << QString() << int(AppAvatarKind::Person) << QRgb(0xFFE57373);
        QTest::newRow("empty group") << QString() << int(AppAvatarKind::Group) << QRgb(0xFF8E24AA);
        QTest::newRow("person") << QStringLiteral("Bob") << int(AppAvatarKind::Person) << QRgb(0xFF66BB6A);
        // "Bob" falls in bucket 5 of 8, as in the table above. The person and group rows expect
        // different colours for it, so the kind has to select the palette before the bucket
        // selects the entry.
        QTest::newRow("group, same index") << QStringLiteral("Bob") << int(AppAvatarKind::Group) << QRgb(0xFF546E7A);
        QTest::newRow("negative hash") << QString(31, QLatin1Char('y')) << int(AppAvatarKind::Person)
                                       << QRgb(0xFF8D6E63);
        QTest::newRow("channel") << QStringLiteral("Bob") << int(AppAvatarKind::Channel) << QRgb(0xFF5E35B1);
        QTest::newRow("saved messages") << QStringLiteral("Bob") << int(AppAvatarKind::SavedMessages)
                                        << QRgb(0xFF2AABEE);
        QTest::newRow("bot") << QStringLiteral("Bob") << int(AppAvatarKind::Bot) << QRgb(0xFF0097A7);
    }
    void backgroundComesFromTheKindsPaletteOrFixedColour()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QRgb, colour);
        // rgba() includes alpha, so the leading FF of each expected value also requires the colour
        // to be opaque.
        QCOMPARE(AvatarLook::background(name, AppAvatarKind::Value(kind)).rgba(), colour);
    }

    void initialIsTheFirstTrimmedUnitUpperCased_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("blanks only") << QStringLiteral("  \t ") << QStringLiteral("?");
        QTest::newRow("lower case") << QStringLiteral("anna") << QStringLiteral("A");
        QTest::newRow("leading blanks skipped") << QStringLiteral("  bob") << QStringLiteral("B");
        QTest::newRow("cyrillic") << QStringLiteral("юля") << QStringLiteral("Ю");
        // The emoji takes two UTF-16 units, D83D and DE00, and the initial is the first unit
        // alone, half of a surrogate pair. Taking a whole code point instead would change this
        // result.
        QTest::newRow("outside the BMP: first code unit") << QStringLiteral("😀x") << QString(QChar(0xD83D));
    }
    void initialIsTheFirstTrimmedUnitUpperCased()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(AvatarLook::initial(name), initial);
    }

    void onlyChannelsSavedMessagesAndBotsShowAnIcon_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("icon");
        QTest::newRow("person") << int(AppAvatarKind::Person) << false;
        QTest::newRow("group") << int(AppAvatarKind::Group) << false;
        QTest::newRow("channel") << int(AppAvatarKind::Channel) << true;
        QTest::newRow("saved messages") << int(AppAvatarKind::SavedMessages) << true;
        QTest::newRow("bot") << int(AppAvatarKind::Bot) << true;
    }
    void onlyChannelsSavedMessagesAndBotsShowAnIcon()
    {
        QFETCH(int, kind);
        QFETCH(bool, icon);
        // Only the presence of a glyph is compared, so replacing one icon with another does not
        // affect this check.
        QCOMPARE(!AvatarLook::iconGlyph(AppAvatarKind::Value(kind)).isEmpty(), icon);
    }
};

TALVO_TEST_GUILESS_MAIN(TestAvatarLook)
#include "tst_avatarlook.moc"
