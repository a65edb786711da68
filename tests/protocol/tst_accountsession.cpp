/*
 * Checks that an AccountSession keeps its values through toJson and fromJson, which of them pass
 * through the SecretFieldCodec on the way, how much the reader forgives and what it refuses, and
 * that copyWith changes just the fields it is given. The fixtures build on each other:
 * minimalSession starts from fullSession, and savedWith alters one key of the minimal session's
 * JSON. A value changed in fullSession therefore has to be changed in the expected JSON of both
 * savedForm rows as well.
 */
#include "platform/FormatException.h"
#include "protocol/AccountSession.h"
#include "protocol/SecretFieldCodec.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Marks secrets visibly so the tests see exactly which values went through protection.
class MarkingCodec : public SecretFieldCodec
{
public:
    QString protect(const QString &value) const override { return "sealed[" + value + "]"; }
    QString unprotect(const QString &stored) const override
    {
        // A value without the marks is an error rather than passed through, so fromJson can't read
        // an unprotected secret unnoticed. The "secret not protected" row expects this text with
        // the stored value at its end.
        if (!stored.startsWith("sealed[") || !stored.endsWith("]")) {
            throw FormatException("not sealed: " + stored);
        }
        // The opening mark is 7 characters and the closing bracket 1, so 8 come off in all:
        // "sealed[access]" has 14 characters, and the 6 from index 7 are "access". "sealed[]"
        // gives an empty string.
        return stored.mid(7, stored.size() - 8);
    }
};

AccountSession fullSession()
{
    AccountSession session;
    session.uin = "100200";
    session.deviceLabel = "Laptop";
    session.mode = ProvisioningMode::linkedDevice;
    // The "every field" row builds the same 64 letters by hand, so length and letter must agree in
    // both places.
    session.dbKey = QString(64, 'a');
    session.serverHost = "chat.example.org";
    session.serverPort = 4443;
    session.sessionId = "11111111-2222-3333-4444-555555555555";
    session.deviceId = "66666666-7777-8888-9999-000000000000";
    session.accessToken = "access";
    session.refreshToken = "refresh";
    session.registrationClosed = true;
    session.recoverySecret = "ABCD-EFGH";
    session.lastLinkCode = "123456";
    return session;
}

// Differs from the full session in five fields. An empty dbKey and the two reset optionals are
// left out of the JSON altogether, while registrationClosed is still written when false.
AccountSession minimalSession()
{
    AccountSession session = fullSession();
    session.mode = ProvisioningMode::newAccount;
    session.dbKey.clear();
    session.registrationClosed = false;
    session.recoverySecret.reset();
    session.lastLinkCode.reset();
    return session;
}

QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The minimal session's saved form with one key changed (a null value removes it).
QJsonObject savedWith(const QString &key, const QJsonValue &value)
{
    // Goes through the compact text, so the rows start from what would really be read back, with
    // the tokens already sealed.
    QJsonObject json = objectOf(minimalSession().toJson(MarkingCodec()).toCompactJson());
    // A null is thus never stored by this helper; a row that needs a real null in the JSON has to
    // insert it itself.
    if (value.isNull()) {
        json.remove(key);
    } else {
        json.insert(key, value);
    }
    return json;
}

} // namespace

class TestAccountSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savedForm_data()
    {
        QTest::addColumn<AccountSession>("session");
        QTest::addColumn<QByteArray>("json");
        // The JSON is compared as bytes, so the order of the keys and the lack of spaces count
        // too. Here dbKey, both tokens and recoverySecret are sealed, while lastLinkCode stays
        // readable.
        QTest::newRow("every field")
            << fullSession()
            << QByteArray(R"({"uin":"100200","deviceLabel":"Laptop","mode":"linkedDevice",)"
                          R"("dbKey":"sealed[)"
                          + QByteArray(64, 'a')
                          + R"(]","serverHost":"chat.example.org",)"
                            R"("serverPort":4443,"sessionId":"11111111-2222-3333-4444-555555555555",)"
                            R"("deviceId":"66666666-7777-8888-9999-000000000000","accessToken":"sealed[access]",)"
                            R"("refreshToken":"sealed[refresh]","registrationClosed":true,)"
                            R"("recoverySecret":"sealed[ABCD-EFGH]","lastLinkCode":"123456"})");
        // The keys of unset values must be missing, not present with null or an empty string.
        QTest::newRow("no key, secret or code")
            << minimalSession()
            << QByteArray(R"({"uin":"100200","deviceLabel":"Laptop","mode":"newAccount",)"
                          R"("serverHost":"chat.example.org","serverPort":4443,)"
                          R"("sessionId":"11111111-2222-3333-4444-555555555555",)"
                          R"("deviceId":"66666666-7777-8888-9999-000000000000",)"
                          R"("accessToken":"sealed[access]","refreshToken":"sealed[refresh]",)"
                          R"("registrationClosed":false})");
    }

    void savedForm()
    {
        QFETCH(AccountSession, session);
        QFETCH(QByteArray, json);
        QCOMPARE(session.toJson(MarkingCodec()).toCompactJson(), json);
        // Reads the handwritten JSON instead of the output just produced, so a mistake shared by
        // writer and reader can't cancel itself out.
        QCOMPARE(AccountSession::fromJson(objectOf(json), MarkingCodec()), session);
    }

    void lenientReading_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<AccountSession>("expected");
        QTest::newRow("port written as a fraction") << savedWith("serverPort", 4443.0) << minimalSession();
        // The fraction is cut off, not rounded: 4443.9 has to give 4443, where rounding would give
        // 4444.
        QTest::newRow("port with a fraction is cut") << savedWith("serverPort", 4443.9) << minimalSession();
        // An absent flag reads as false, which is the minimal session's value.
        QTest::newRow("registrationClosed absent")
            << savedWith("registrationClosed", QJsonValue::Null) << minimalSession();
        // The minimal form has no dbKey, so removing it changes nothing and just yields the object
        // that the nulls are put into.
        QJsonObject nulls = savedWith("dbKey", QJsonValue::Null);
        nulls.insert("dbKey", QJsonValue::Null);
        nulls.insert("registrationClosed", QJsonValue::Null);
        nulls.insert("recoverySecret", QJsonValue::Null);
        nulls.insert("lastLinkCode", QJsonValue::Null);
        QTest::newRow("optional values null") << nulls << minimalSession();
    }

    void lenientReading()
    {
        QFETCH(QJsonObject, json);
        QFETCH(AccountSession, expected);
        QCOMPARE(AccountSession::fromJson(json, MarkingCodec()), expected);
    }

    void refusedReading_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("message");
        // Each row spoils a single key of a form that otherwise reads well, so the expected
        // message can come from that change alone.
        QTest::newRow("no uin") << savedWith("uin", QJsonValue::Null) << R"(Saved login is missing "uin".)";
        QTest::newRow("numeric uin") << savedWith("uin", 100200) << R"(Saved login value "uin" is not a string.)";
        QTest::newRow("no access token") << savedWith("accessToken", QJsonValue::Null)
                                         << R"(Saved login is missing "accessToken".)";
        QTest::newRow("unknown mode") << savedWith("mode", "restored")
                                      << R"(Saved login has an unknown mode "restored".)";
        QTest::newRow("mode in another case")
            << savedWith("mode", "NewAccount") << R"(Saved login has an unknown mode "NewAccount".)";
        QTest::newRow("port as text") << savedWith("serverPort", "4443")
                                      << R"(Saved login value "serverPort" is not a number.)";
        // 70000 is a proper number but above 65535, the highest TCP port, so it passes the type
        // check and fails on the range.
        QTest::newRow("port out of range")
            << savedWith("serverPort", 70000) << "Saved login server port is out of range.";
        QTest::newRow("flag as text") << savedWith("registrationClosed", "true")
                                      << R"(Saved login value "registrationClosed" is not a boolean.)";
        // The codec's own exception comes out of fromJson with its text unchanged.
        QTest::newRow("secret not protected") << savedWith("refreshToken", "refresh") << "not sealed: refresh";
    }

    void refusedReading()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, message);
        try {
            AccountSession::fromJson(json, MarkingCodec());
            // QFAIL leaves the test function by returning, so the handler below sees only what
            // fromJson throws.
            QFAIL("read a broken saved login");
        } catch (const FormatException &error) {
            QCOMPARE(error.message(), message);
        }
    }

    void copyWith()
    {
        const AccountSession saved = fullSession();
        const AccountSession refreshed = saved.copyWith({.accessToken = "new access"});
        QCOMPARE(refreshed.accessToken, QString("new access"));
        AccountSession expected = saved;
        expected.accessToken = "new access";
        QCOMPARE(refreshed, expected);

        // Designated initialisers have to follow the order in which the fields are declared.
        // registrationClosed goes from true to false here, which shows that a given false is told
        // apart from a field not given.
        const AccountSession reopened = saved.copyWith(
            {.deviceId = "d", .refreshToken = "r", .registrationClosed = false, .sessionId = "s", .uin = "u"});
        expected = saved;
        expected.deviceId = "d";
        expected.refreshToken = "r";
        expected.registrationClosed = false;
        expected.sessionId = "s";
        expected.uin = "u";
        QCOMPARE(reopened, expected);
        QCOMPARE(saved.copyWith({}), saved);
    }

    void modeNames()
    {
        QCOMPARE(provisioningModeName(ProvisioningMode::newAccount), QString("newAccount"));
        QCOMPARE(provisioningModeName(ProvisioningMode::linkedDevice), QString("linkedDevice"));
        QCOMPARE(provisioningModeFromName("linkedDevice"), std::optional(ProvisioningMode::linkedDevice));
        // Names are matched with their case, and an unknown one gives an empty result instead of
        // an exception.
        QCOMPARE(provisioningModeFromName("linkeddevice"), std::nullopt);
    }
};

TALVO_TEST_GUILESS_MAIN(TestAccountSession)
#include "tst_accountsession.moc"
