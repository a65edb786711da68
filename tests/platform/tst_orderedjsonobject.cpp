#include "platform/OrderedJsonObject.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class TestOrderedJsonObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void indentedText_data()
    {
        QTest::addColumn<OrderedJsonObject>("json");
        QTest::addColumn<QByteArray>("indented");
        QTest::newRow("empty") << OrderedJsonObject() << QByteArray("{}");
        QTest::newRow("keys in insertion order")
            << OrderedJsonObject().insert(u"b", 1).insert(u"a", true).insert(u"n", QJsonValue::Null)
            << QByteArray("{\n  \"b\": 1,\n  \"a\": true,\n  \"n\": null\n}");
        QTest::newRow("structural characters inside strings")
            << OrderedJsonObject().insert(u"k{,}", QStringLiteral("a \"quoted\" [x]: {y}, \\"))
            << QByteArray("{\n  \"k{,}\": \"a \\\"quoted\\\" [x]: {y}, \\\\\"\n}");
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
