/*
 * Checks where emoji sequences are found in a text and that the text formats made from them cover
 * the same ranges. A run is a start and a length in UTF-16 units, not in visible characters. One
 * table feeds both the search and the formats.
 */
#include "support/TestRegistry.h"
#include "ui/widgets/EmojiRuns.h"

#include <QFontDatabase>
#include <QTest>

using Runs = QList<std::pair<int, int>>;

// Which parts of a text are drawn in the colour emoji font.
class TestEmojiRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFontDatabase::hasFamily(EmojiRuns::family())) {
            // Skipping in initTestCase skips all the tests of this class.
            QSKIP("the colour emoji font is not installed");
        }
    }

    void findsEachEmojiSequence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("plain text") << QStringLiteral("Hello, 42 #1 * (c) ™ ↔ →") << Runs{};
        QTest::newRow("a face") << QStringLiteral("Hi 😀!") << Runs{{3, 2}};
        QTest::newRow("a text-default heart with its selector") << QStringLiteral("❤️") << Runs{{0, 2}};
        QTest::newRow("a heart without a selector") << QStringLiteral("I ❤ it") << Runs{{2, 1}};
        // U+FE0E asks for text presentation and suppresses the run; U+FE0F asks for emoji
        // presentation and is counted in the run's length.
        QTest::newRow("a heart asked as text") << QString(QStringLiteral("❤") + QChar(0xFE0E)) << Runs{};
        QTest::newRow("a symbol asked as emoji") << QString(QStringLiteral("™") + QChar(0xFE0F)) << Runs{{0, 2}};
        QTest::newRow("a keycap") << QStringLiteral("1️⃣ and 2") << Runs{{0, 3}};
        // A flag is two regional indicators of two units each, so four letters in a row must be
        // split into pairs: 0 to 3 and 4 to 7.
        QTest::newRow("a flag") << QStringLiteral("🇷🇺🇫🇮") << Runs{{0, 4}, {4, 4}};
        // Three people of two units each and two joiners of one unit make 8.
        QTest::newRow("a family") << QStringLiteral("👨‍👩‍👧 x") << Runs{{0, 8}};
        QTest::newRow("a skin tone") << QStringLiteral("👍🏽👍") << Runs{{0, 4}, {4, 2}};
        QTest::newRow("a star and a sun") << QStringLiteral("⭐☀️") << Runs{{0, 1}, {1, 2}};
    }
    void findsEachEmojiSequence()
    {
        QFETCH(QString, text);
        // The alias also keeps the comma of std::pair<int, int> out of the macro's arguments.
        QFETCH(Runs, runs);
        QCOMPARE(EmojiRuns::of(text), runs);
        // Each run is drawn in the emoji font, and nothing beside it.
        const QList<QTextLayout::FormatRange> formats = EmojiRuns::formats(text);
        // Checked before the loop, which uses one index for both lists.
        QCOMPARE(formats.size(), runs.size());
        for (qsizetype i = 0; i < formats.size(); ++i) {
            QCOMPARE(formats.at(i).start, runs.at(i).first);
            QCOMPARE(formats.at(i).length, runs.at(i).second);
            QCOMPARE(formats.at(i).format.fontFamilies().toStringList(), QStringList{EmojiRuns::family()});
        }
    }
};

TALVO_TEST_MAIN(TestEmojiRuns)
#include "tst_emojiruns.moc"
