/*
 * Checks the JSON writer in two ways: single members against what QJsonDocument writes, and order,
 * nesting and indentation against fixed texts. QJsonDocument serves as the model for one member at
 * a time, because QJsonObject sorts its keys while the type under test keeps the order of
 * insertion. Objects are built by chained insert calls and then written either compactly or with a
 * given indent.
 */
#include "platform/OrderedJsonObject.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

class TestOrderedJsonObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesAreWrittenAsQJsonDocumentWritesThem_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("plain text") << QJsonValue(QStringLiteral("report.pdf"));
        QTest::newRow("empty text") << QJsonValue(QString());
        QTest::newRow("quote and backslash") << QJsonValue(QStringLiteral("a \"b\" \\ c"));
        QTest::newRow("short escapes") << QJsonValue(QStringLiteral("\b\f\n\r\t"));
        // JSON demands escapes below 0x20, which covers the first two characters. For 0x7f and the
        // slash an escape is optional, so there the writer has to make the same choice as Qt.
        QTest::newRow("other control characters") << QJsonValue(QString::fromUtf8("\x01\x1f\x7f/"));
        // Characters of two, three and four bytes in UTF-8. The last one takes a surrogate pair in
        // a QString, which has to be joined again when it is written.
        QTest::newRow("non-ASCII text") << QJsonValue(QString::fromUtf8("\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
        // Half a pair is not valid UTF-16 and has no UTF-8 form. Whatever Qt puts in its place is
        // the expected result.
        QTest::newRow("lone surrogate") << QJsonValue(QString(QChar(0xd800)) + QStringLiteral("x"));
        QTest::newRow("integer") << QJsonValue(qint64(1'765'780'000'123));
        QTest::newRow("negative integer") << QJsonValue(-42);
        // This is 2^63 - 1, which a double cannot hold: it would round to 9223372036854775808. The
        // digits come out right only if the value stays an integer all the way.
        QTest::newRow("largest integer") << QJsonValue(std::numeric_limits<qint64>::max());
        QTest::newRow("fraction") << QJsonValue(1.5);
        QTest::newRow("whole double") << QJsonValue(3.0);
        QTest::newRow("true") << QJsonValue(true);
        QTest::newRow("false") << QJsonValue(false);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("array") << QJsonValue(QJsonArray{1, QStringLiteral("x")});
    }

    void valuesAreWrittenAsQJsonDocumentWritesThem()
    {
        QFETCH(QJsonValue, value);
        // The key holds a quote and a non-ASCII letter, so every row checks the escaping of keys
        // along with that of its value.
        const QString key = QStringLiteral("k\"\u00e9");
        QCOMPARE(OrderedJsonObject().insert(key, value).toCompactJson(),
                 QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact));
    }

    void containersAreWrittenCompactly()
    {
        const QList<OrderedJsonObject> items{OrderedJsonObject().insert(u"x", 1), OrderedJsonObject()};
        // The members come out as items, none, inner, the order of insertion; sorted by key they
        // would be inner, items, none. An empty list is written as [] and not left out.
        QCOMPARE(OrderedJsonObject()
                     .insert(u"items", items)
                     .insert(u"none", QList<OrderedJsonObject>())
                     .insert(u"inner", OrderedJsonObject().insert(u"b", QStringLiteral("c")))
                     .toCompactJson(),
                 QByteArray(R"({"items":[{"x":1},{}],"none":[],"inner":{"b":"c"}})"));
    }

    void indentedText_data()
    {
        QTest::addColumn<OrderedJsonObject>("json");
        QTest::addColumn<QByteArray>("indented");
        QTest::newRow("empty") << OrderedJsonObject() << QByteArray("{}");
        QTest::newRow("keys in insertion order")
            << OrderedJsonObject().insert(u"b", 1).insert(u"a", true).insert(u"n", QJsonValue::Null)
            << QByteArray("{\n  \"b\": 1,\n  \"a\": true,\n  \"n\": null\n}");
        // Braces, commas and colons inside a string must not start a new line. The escaped quotes
        // must not pass for the end of the string, and the backslash pair before the closing quote
        // must not hide that quote.
        QTest::newRow("structural characters inside strings")
            << OrderedJsonObject().insert(u"k{,}", QStringLiteral("a \"quoted\" [x]: {y}, \\"))
            << QByteArray("{\n  \"k{,}\": \"a \\\"quoted\\\" [x]: {y}, \\\\\"\n}");
        // Each level adds two blanks, so "server" has two and "host" inside it four. Empty
        // containers stay closed up as [] and {} instead of being spread over lines.
        QTest::newRow("nested containers")
            << OrderedJsonObject()
                   .insert(u"server", OrderedJsonObject().insert(u"host", QStringLiteral("h")).insert(u"port", 1))
                   .insert(u"list", QJsonArray{1, QJsonArray{}, QJsonObject{}})
            << QByteArray("{\n"
                          "  \"server\": {\n"
                          "    \"host\": \"h\",\n"
                          "    \"port\": 1\n"
                          "  },\n"
                          "  \"list\": [\n"
                          "    1,\n"
                          "    [],\n"
                          "    {}\n"
                          "  ]\n"
                          "}");
    }

    void indentedText()
    {
        QFETCH(OrderedJsonObject, json);
        QFETCH(QByteArray, indented);
        QCOMPARE(json.toIndentedJson(2), indented);
    }
};

TALVO_TEST_GUILESS_MAIN(TestOrderedJsonObject)
#include "tst_orderedjsonobject.moc"
