/*
 * Checks the text made from a byte count, and the optional variant for attachments, which gives no
 * text when the size is unknown or below one byte. Both checks are table driven, each _data
 * function feeding the function whose name it extends.
 */
#include "support/TestRegistry.h"
#include "ui/widgets/ByteSizeText.h"

#include <QTest>

class TestByteSizeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsByPowersOf1024_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("512") << qint64(512) << QStringLiteral("512 B");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
        // 1536 / 1024 = 1.5. Below 10 units one decimal is kept, even for a whole value such as
        // 2.0 KB, while 10240 bytes give 10 KB without one.
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("2048") << qint64(2048) << QStringLiteral("2.0 KB");
        QTest::newRow("10240") << qint64(10240) << QStringLiteral("10 KB");
        // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in KB, and
        // 1023.999 then rounds to 1024.
        QTest::newRow("just under a megabyte") << qint64(1048575) << QStringLiteral("1024 KB");
        QTest::newRow("a megabyte") << qint64(1048576) << QStringLiteral("1.0 MB");
        // The first factor is qint64 so that the product is computed in 64 bits; 5 * 1024^3 does
        // not fit in an int.
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("5.0 GB");
        QTest::newRow("GB is the largest unit") << qint64(3221225472000) << QStringLiteral("3000 GB");
    }
    void formatsByPowersOf1024()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ByteSizeText::format(bytes), text);
    }

    void attachmentSizeIsAbsentBelowOneByte_data()
    {
        // An empty expected text stands for no size line.
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << false << qint64(0) << QString();
        QTest::newRow("zero") << true << qint64(0) << QString();
        QTest::newRow("negative") << true << qint64(-5) << QString();
        QTest::newRow("one byte") << true << qint64(1) << QStringLiteral("1 B");
    }
    void attachmentSizeIsAbsentBelowOneByte()
    {
        QFETCH(bool, known);
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // When known is false the bytes cell is ignored and an empty optional is passed.
        const auto size = known ? std::optional<qint64>(bytes) : std::nullopt;
        QCOMPARE(ByteSizeText::forAttachment(size).value_or(QString()), text);
    }
};

TALVO_TEST_GUILESS_MAIN(TestByteSizeText)
#include "tst_bytesizetext.moc"
