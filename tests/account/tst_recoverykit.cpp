/*
 * Checks how a recovery kit is written as share text and as JSON, how either form is read back,
 * and how a kit is made from a session. Nearly all inputs come from one sample kit with a single
 * thing changed, so a different result can only be due to that change. The fake clock supplies the
 * export time wherever the input gives none that can be used. Expected failures are told apart by
 * their messages.
 */
#include "account/RecoveryKit.h"
#include "platform/FormatException.h"
#include "protocol/AccountSession.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// In UTC and with milliseconds, so the written forms have to show the trailing Z and all three
// decimals.
const QDateTime exportTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 120), Qt::UTC);

RecoveryKit sampleKit()
{
    // The secret mixes upper and lower case to reveal any change of case, and the host has a
    // digit, an underscore, a dash and dots to try the characters the share text's server line
    // accepts.
    return RecoveryKit{"100200", "ABCD-1234-efgh", "chat.example_1-a.org", 4443, exportTime};
}

QJsonObject sampleJson()
{
    // Goes through the kit's own writer, so the helpers below follow its format; writtenForms pins
    // that format down literally.
    return QJsonDocument::fromJson(sampleKit().toJsonString()).object();
}

QByteArray text(const QJsonObject &json)
{
    return QJsonDocument(json).toJson();
}

// The sample kit's JSON with one top-level value replaced (undefined removes it).
QByteArray kitWith(const QString &key, const QJsonValue &value)
{
    QJsonObject json = sampleJson();
    if (value.isUndefined()) {
        json.remove(key);
    } else {
        json.insert(key, value);
    }
    return text(json);
}

QByteArray serverWith(const QString &key, const QJsonValue &value)
{
    // value() and toObject() give a copy, so the changed server object has to be put back into the
    // kit.
    QJsonObject server = sampleJson().value("server").toObject();
    if (value.isUndefined()) {
        server.remove(key);
    } else {
        server.insert(key, value);
    }
    return kitWith("server", server);
}

// Undefined rather than null: a JSON null would stay in the object as a value, while this makes
// the helpers remove the key.
const QJsonValue absent(QJsonValue::Undefined);

} // namespace

class TestRecoveryKit : public QObject
{
    Q_OBJECT

private:
    // One clock for the whole class, never advanced here. The _data slots put now() into the
    // expected kits before the parsing runs, so the two agree only while time stands still.
    ScopedFakeClock _fake;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(_fake.clock.nowMs(), Qt::UTC); }

private Q_SLOTS:
    void writtenForms()
    {
        const RecoveryKit kit = sampleKit();
        // Both forms are spelled out in full, because tests that write and read back would not
        // notice a change made to writer and reader alike.
        QCOMPARE(kit.toShareText(),
                 QString("talvo recovery kit v1\n"
                         "UIN: 100200\n"
                         "Recovery secret: ABCD-1234-efgh\n"
                         "Server: chat.example_1-a.org:4443\n"
                         "Exported at: 2024-05-06T07:08:09.120Z"));
        QCOMPARE(kit.toJsonString(),
                 QByteArray("{\n"
                            "  \"type\": \"talvo-recovery-kit\",\n"
                            "  \"version\": 1,\n"
                            "  \"uin\": \"100200\",\n"
                            "  \"recoverySecret\": \"ABCD-1234-efgh\",\n"
                            "  \"server\": {\n"
                            "    \"host\": \"chat.example_1-a.org\",\n"
                            "    \"port\": 4443\n"
                            "  },\n"
                            "  \"exportedAt\": \"2024-05-06T07:08:09.120Z\"\n"
                            "}"));
        QCOMPARE(kit.server(), (TalvoServerConfig{"chat.example_1-a.org", 4443}));
    }

    void bothFormsReadBack()
    {
        QCOMPARE(RecoveryKit::parse(QString::fromUtf8(sampleKit().toJsonString())), sampleKit());
        // The share text has an export time line, but the reader does not use it: the kit gets the
        // current time instead. JSON keeps its own.
        RecoveryKit fromShare = sampleKit();
        fromShare.exportedAt = now();
        QCOMPARE(RecoveryKit::parse(sampleKit().toShareText()), fromShare);
    }

    void readableKits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<RecoveryKit>("expected");
        RecoveryKit stampedNow = sampleKit();
        stampedNow.exportedAt = now();
        const QString share = sampleKit().toShareText();
        // Labels are found in any case, while values are taken as they stand, so the secret stays
        // in lower case.
        QTest::newRow("share text in lower case")
            << share.toLower() << RecoveryKit{"100200", "abcd-1234-efgh", "chat.example_1-a.org", 4443, now()};
        QTest::newRow("secret labelled Secret") << QString(share).replace("Recovery secret:", "Secret:") << stampedNow;
        // The lines may come in any order and among others. The first UIN counts, 100200 and not
        // the later 999, and blanks at the end of a line are dropped.
        QTest::newRow("other lines, blanks and CRLF") << "Hello!\r\n  \r\nServer:chat.example_1-a.org:4443  \r\nUIN:   "
                                                         "100200\r\nRecovery secret: ABCD-1234-efgh \r\nUIN: 999\r\nbye"
                                                      << stampedNow;
        QTest::newRow("json with blanks around") << "\n  " + QString::fromUtf8(sampleKit().toJsonString()) + "  \n"
                                                 << sampleKit();
        // The fraction is cut before the version is compared, so 1.5 passes as 1.
        QTest::newRow("version 1.5") << QString::fromUtf8(kitWith("version", 1.5)) << sampleKit();
        // The export time is the one field that may be missing, unreadable or of the wrong type
        // without a failure; these three rows fall back to the current time.
        QTest::newRow("no export time") << QString::fromUtf8(kitWith("exportedAt", absent)) << stampedNow;
        QTest::newRow("export time not a date") << QString::fromUtf8(kitWith("exportedAt", "yesterday")) << stampedNow;
        QTest::newRow("export time a number") << QString::fromUtf8(kitWith("exportedAt", 5)) << stampedNow;
        // 09:08:09.120 at +02:00 is 07:08:09.120 in UTC, the sample's own time.
        QTest::newRow("export time with an offset")
            << QString::fromUtf8(kitWith("exportedAt", "2024-05-06T09:08:09.120+02:00")) << sampleKit();
        // Digits beyond milliseconds are dropped: .120400 becomes .120.
        QTest::newRow("export time in microseconds")
            << QString::fromUtf8(kitWith("exportedAt", "2024-05-06T07:08:09.120400Z")) << sampleKit();
        // The port is cut, not rounded: 4443.9 gives 4443.
        QTest::newRow("values trimmed, port cut") << QString::fromUtf8(
            text(QJsonObject{{"type", "talvo-recovery-kit"},
                             {"version", 1},
                             {"uin", " 100200 "},
                             {"recoverySecret", "\tABCD-1234-efgh\n"},
                             {"server", QJsonObject{{"host", " chat.example_1-a.org "}, {"port", 4443.9}}},
                             {"exportedAt", "2024-05-06T07:08:09.120Z"}}))
                                                  << sampleKit();
    }

    void readableKits()
    {
        QFETCH(QString, text);
        QFETCH(RecoveryKit, expected);
        QCOMPARE(RecoveryKit::parse(text), expected);
    }

    void unreadableKits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const QByteArray share = sampleKit().toShareText().toUtf8();
        const QString missingFields = "Recovery kit is missing required fields.";
        QTest::newRow("only spaces") << QByteArray(" \n\t ") << "Recovery kit is empty.";
        // Only an object is read as JSON. An array is taken for share text, in which the UIN is
        // the first thing found missing.
        QTest::newRow("json array") << QByteArray("[1, 2]") << "Recovery kit is missing UIN.";
        // The expected text ends at the colon, because the JSON parser's own wording follows it.
        QTest::newRow("broken json") << QByteArray("{\"type\":") << "Recovery kit is not valid JSON: ";
        QTest::newRow("another type") << kitWith("type", "talvo-backup") << "Unexpected recovery kit type.";
        QTest::newRow("no type") << kitWith("type", absent) << "Unexpected recovery kit type.";
        QTest::newRow("version 2") << kitWith("version", 2) << "Unsupported recovery kit version.";
        QTest::newRow("no version") << kitWith("version", absent) << "Unsupported recovery kit version.";
        // Text is not converted to a number, and the wrong type has a message of its own, apart
        // from that of an unsupported version.
        QTest::newRow("version as text") << kitWith("version", "1")
                                         << "Recovery kit value \"version\" is not a number.";
        QTest::newRow("no server") << kitWith("server", absent) << "Recovery kit is missing server details.";
        QTest::newRow("server as text") << kitWith("server", "chat.example.org:4443")
                                        << "Recovery kit is missing server details.";
        QTest::newRow("port 0") << serverWith("port", 0) << missingFields;
        QTest::newRow("negative port") << serverWith("port", -4443) << missingFields;
        // Cut to 0 before the check, so it fails like port 0. In JSON a port below 1 counts as
        // missing, and only one above 65535 as out of range.
        QTest::newRow("port below 1") << serverWith("port", 0.9) << missingFields;
        QTest::newRow("no port") << serverWith("port", absent) << missingFields;
        QTest::newRow("port too high") << serverWith("port", 65536) << "Recovery kit server port is out of range.";
        QTest::newRow("blank host") << serverWith("host", "  ") << missingFields;
        QTest::newRow("no uin") << kitWith("uin", absent) << missingFields;
        QTest::newRow("blank secret") << kitWith("recoverySecret", " ") << missingFields;
        QTest::newRow("numeric uin") << kitWith("uin", 100200) << "Recovery kit value \"uin\" is not a string.";
        QTest::newRow("numeric host") << serverWith("host", 1) << "Recovery kit server value \"host\" is not a string.";
        QTest::newRow("share text without uin")
            << QByteArray(share).replace("UIN: 100200", "UIN: none") << "Recovery kit is missing UIN.";
        // The blank splits the secret, and the line is then refused as a whole instead of yielding
        // just "ABCD".
        QTest::newRow("secret with a blank inside")
            << QByteArray(share).replace("ABCD-1234", "ABCD 1234") << "Recovery kit is missing the recovery secret.";
        QTest::newRow("server without port")
            << QByteArray(share).replace(":4443", "") << "Recovery kit is missing the server address.";
        // Nothing may follow the port, so the line is not recognised as an address at all.
        QTest::newRow("server with a path")
            << QByteArray(share).replace(":4443", ":4443/x") << "Recovery kit is missing the server address.";
        // Unlike in JSON, port 0 in share text is out of range, not a missing field.
        QTest::newRow("share port 0") << QByteArray(share).replace(":4443", ":0")
                                      << "Recovery kit server port is out of range.";
        QTest::newRow("share port too high")
            << QByteArray(share).replace(":4443", ":65536") << "Recovery kit server port is out of range.";
        // Too large for a 64-bit integer, so the conversion itself fails; that too has to end as
        // out of range.
        QTest::newRow("share port beyond 64 bits") << QByteArray(share).replace(":4443", ":99999999999999999999999")
                                                   << "Recovery kit server port is out of range.";
    }

    void unreadableKits()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        try {
            RecoveryKit::parse(QString::fromUtf8(text));
            // Reached only if parse returned. QFAIL records the failure and leaves the function;
            // it does not throw, so the catch below does not see it.
            QFAIL("an unreadable kit was read");
        } catch (const FormatException &error) {
            // Compares only the start, since some messages go on with details, and prints the
            // actual message when it differs.
            QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
        }
    }

    void fromSession_data()
    {
        QTest::addColumn<std::optional<QString>>("secret");
        QTest::addColumn<QString>("expected"); // empty: no kit
        QTest::newRow("secret") << std::optional<QString>(" ABCD-1234 \n") << "ABCD-1234";
        QTest::newRow("no secret") << std::optional<QString>() << "";
        QTest::newRow("blank secret") << std::optional<QString>("   ") << "";
    }

    void fromSession()
    {
        QFETCH(std::optional<QString>, secret);
        QFETCH(QString, expected);
        AccountSession session;
        session.uin = "100200";
        session.serverHost = "chat.example.org";
        session.serverPort = 4443;
        session.recoverySecret = secret;
        if (expected.isEmpty()) {
            // The macro checks the type of the exception but does not hand it over, so the call is
            // repeated below to read its message.
            QVERIFY_THROWS_EXCEPTION(FormatException, RecoveryKit::fromSession(session));
            try {
                RecoveryKit::fromSession(session);
            } catch (const FormatException &error) {
                QCOMPARE(error.message(), QString("This session does not contain a recovery secret."));
            }
            // The comparisons below need a kit, and calling fromSession again would throw out of
            // the test.
            return;
        }
        QCOMPARE(RecoveryKit::fromSession(session), (RecoveryKit{"100200", expected, "chat.example.org", 4443, now()}));
        // QDateTime compares moments, not how they are expressed, so a local time would pass the
        // comparison above; UTC has to be checked by itself.
        QCOMPARE(RecoveryKit::fromSession(session).exportedAt.timeSpec(), Qt::UTC);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRecoveryKit)
#include "tst_recoverykit.moc"
