/*
 * Sends transcription requests through compact JSON and back, and checks that malformed JSON is
 * refused with a FormatException. Both tests are data-driven: Qt Test calls the _data function
 * first, then runs the slot of the same name once per row. They meet in fromJson, which gets the
 * output of toJson in the first test and handwritten text in the second.
 */
#include "platform/FormatException.h"
#include "support/TestRegistry.h"
#include "transcription/LocalTranscriptionRequest.h"

#include <QJsonDocument>
#include <QTest>

// Row values are stored as QVariant, so the request must be a known metatype before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(LocalTranscriptionRequest)

class TestTranscriptionRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void survivesTheTripToTheWorker_data()
    {
        QTest::addColumn<LocalTranscriptionRequest>("request");
        // The space in this path and the non-ASCII letter in the next row's must survive the
        // encoding. The optional path is left out in both rows, so its absence has to come back as
        // absence too.
        QTest::newRow("transducer") << LocalTranscriptionRequest{
            "/tmp/a b.wav", LocalTranscriptionModelPaths::forTransducer({"/m/t", "/m/e", "/m/d", "/m/j", std::nullopt}),
            "ru"};
        QTest::newRow("moonshine, split") << LocalTranscriptionRequest{
            "/tmp/ü.wav",
            LocalTranscriptionModelPaths::forMoonshine({"/s/t", "/s/p", "/s/e", "/s/u", "/s/c", std::nullopt}), "ru"};
    }

    void survivesTheTripToTheWorker()
    {
        QFETCH(LocalTranscriptionRequest, request);
        const QByteArray wire = QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact);
        QCOMPARE(LocalTranscriptionRequest::fromJson(QJsonDocument::fromJson(wire).object()), request);
    }

    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        // This block is complete by itself, so a row using it fails only through what surrounds
        // it: a second family, or a number as the wave path.
        const QByteArray transducer = R"("transducer":{"tokens":"t","encoder":"e","decoder":"d","joiner":"j"})";
        const QByteArray moonshine = R"("moonshine":{"tokens":"t","encoder":"e","mergedDecoder":"m"})";
        QTest::newRow("both families") << R"({"wavePath":"w","language":"ru","modelPaths":{"engineLabel":"x",)"
                + transducer + "," + moonshine + "}}";
        // The explicit QByteArray matters: a bare literal would be streamed as a QString and not
        // fit the column's type.
        QTest::newRow("no family") << QByteArray(
            R"({"wavePath":"w","language":"ru","modelPaths":{"engineLabel":"x"}})");
        QTest::newRow("no joiner") << QByteArray(
            R"({"wavePath":"w","language":"ru","modelPaths":{"engineLabel":"x","transducer":{"tokens":"t","encoder":"e","decoder":"d"}}})");
        QTest::newRow("moonshine without decoders") << QByteArray(
            R"({"wavePath":"w","language":"ru","modelPaths":{"engineLabel":"x","moonshine":{"tokens":"t","encoder":"e","preprocessor":"p"}}})");
        QTest::newRow("path not a text") << R"({"wavePath":7,"language":"ru","modelPaths":{"engineLabel":"x",)"
                + transducer + "}}";
    }

    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, json);
        // QJsonDocument::fromJson does not throw on a syntax error but yields a null document,
        // whose object is empty. A typo in a row would therefore test an empty request instead of
        // the intended defect.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 LocalTranscriptionRequest::fromJson(QJsonDocument::fromJson(json).object()));
    }
};

TALVO_TEST_GUILESS_MAIN(TestTranscriptionRequest)
#include "tst_transcriptionrequest.moc"
