/*
 * Checks generated keys from both sides: with a seeded source the key must be the lower-case hex
 * of the source's next 32 bytes, and with the default source two keys must have that form and
 * differ.
 */
#include "db/DatabaseKey.h"
#include "support/SeededRandom.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

class TestDatabaseKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isThirtyTwoRandomBytesInLowerCaseHex()
    {
        SeededRandom random(QByteArrayLiteral("database key"));
        // The same seed yields the same bytes, which predicts the key.
        SeededRandom same(QByteArrayLiteral("database key"));
        const QByteArray bytes = same.bytes(32);
        QCOMPARE(generateDatabaseKey(random), QString::fromLatin1(bytes.toHex()));

        static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
        const QString first = generateDatabaseKey();
        const QString second = generateDatabaseKey();
        QVERIFY(pattern.match(first).hasMatch());
        QVERIFY(pattern.match(second).hasMatch());
        QVERIFY(first != second);
    }
};

TALVO_TEST_GUILESS_MAIN(TestDatabaseKey)
#include "tst_databasekey.moc"
