/*
 * Pins down the text of a log line: the event, then key=value pairs separated by blanks, with
 * characters that could break or disguise the line written as escapes. Each row puts one value
 * into host, ahead of a fixed port=1, so the expected text also shows that the line goes on behind
 * the value.
 */
#include "platform/Log.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesStayOnTheirLine_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain text") << QVariant(QStringLiteral("chat.example.org")) << "connect host=chat.example.org port=1";
        QTest::newRow("number") << QVariant(4443) << "connect host=4443 port=1";
        QTest::newRow("blanks kept") << QVariant(QStringLiteral("a server text")) << "connect host=a server text port=1";
        QTest::newRow("non-Latin kept") << QVariant(QStringLiteral("сервер ✓")) << "connect host=сервер ✓ port=1";
        // Written raw, the line feed would start a second line that reads like an
        // uncaughtAsyncError event of its own.
        QTest::newRow("line feed") << QVariant(QStringLiteral("x\nuncaughtAsyncError where=forged"))
                                   << "connect host=x\\nuncaughtAsyncError where=forged port=1";
        QTest::newRow("carriage return and tab") << QVariant(QStringLiteral("a\r\tb")) << "connect host=a\\r\\tb port=1";
        // Doubling keeps the two apart: a real backslash followed by n comes out as \\n, a line
        // feed as \n.
        QTest::newRow("backslash doubled") << QVariant(QStringLiteral("C:\\n")) << "connect host=C:\\\\n port=1";
        // The escape character is what makes a terminal act on the sequence; once it is written as
        // \x1b, the rest is harmless text and stays as it is.
        QTest::newRow("other C0 controls") << QVariant(QStringLiteral("\x1b[2J\x07")) << "connect host=\\x1b[2J\\x07 port=1";
        // A string of length one holding the zero character, not an empty string.
        QTest::newRow("nul") << QVariant(QString(QChar(0))) << "connect host=\\x00 port=1";
        QTest::newRow("delete and C1") << QVariant(QString(QChar(0x7f)) + QChar(0x85) + QChar(0x9b))
                                       << "connect host=\\x7f\\x85\\x9b port=1";
        QTest::newRow("Unicode line breaks") << QVariant(QStringLiteral("\u2028\u2029")) << "connect host=\\u2028\\u2029 port=1";
        // Shown raw, U+202E would turn the following letters round, so that "gpj" reads as "jpg".
        QTest::newRow("text direction overrides") << QVariant(QStringLiteral("\u202egpj\u2066"))
                                                  << "connect host=\\u202egpj\\u2066 port=1";
        QTest::newRow("bytes as text") << QVariant(QByteArray("a\nb")) << "connect host=a\\nb port=1";
    }

    void valuesStayOnTheirLine()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, line);
        QCOMPARE(logLine(QStringLiteral("connect"), {{QStringLiteral("host"), value}, {QStringLiteral("port"), 1}}), line);
    }

    // Without fields there is no blank after the event either.
    void anEventAloneIsItsWord() { QCOMPARE(logLine(QStringLiteral("streamDone")), QStringLiteral("streamDone")); }

    void theEventIsEscapedToo()
    {
        QCOMPARE(logLine(QStringLiteral("parse\nfailed"), {{QStringLiteral("error"), QStringLiteral("e")}}),
                 QStringLiteral("parse\\nfailed error=e"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
