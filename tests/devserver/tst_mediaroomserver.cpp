/*
 * Checks the tokens that admit a participant to a media room, first on their own and then through
 * a running server. The token tests sign a grant, change one thing about it and compare the reason
 * verify() gives, at a fixed point in time. The server tests send a handwritten WebSocket upgrade
 * over TLS and read the raw HTTP answer, so they can see that the refusal comes before the
 * connection is upgraded.
 */
#include "server/mediaroom/MediaRoomServer.h"
#include "server/mediaroom/MediaRoomToken.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QSslSocket>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace devserver;

namespace {

// The moment at which the token tests verify. It is passed to verify(), so the results do not
// depend on the real clock.
constexpr qint64 nowSeconds = 1'700'000'000;

// Valid from a minute before nowSeconds to an hour after it. The tests copy it and spoil a single
// field, so the expected refusal has one cause.
MediaRoomGrant validGrant()
{
    MediaRoomGrant grant;
    grant.identity = QStringLiteral("talvo:uin:42");
    grant.room = QStringLiteral("room-1");
    grant.attributes.insert(QStringLiteral("uin"), QStringLiteral("42"));
    grant.notBefore = QDateTime::fromSecsSinceEpoch(nowSeconds - 60);
    grant.expires = QDateTime::fromSecsSinceEpoch(nowSeconds + 3600);
    return grant;
}

// A token's three dot-separated parts with one of them replaced.
QString withPart(const QString &token, int index, const QByteArray &json)
{
    // Part 0 is the header, 1 the claims and 2 the signature. The signature is not computed again,
    // so it no longer fits the replaced part. The index must exist in the token.
    QStringList parts = token.split(QLatin1Char('.'));
    parts[index] = QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return parts.join(QLatin1Char('.'));
}

// What the server answers a raw upgrade request on a TLS connection.
QByteArray answerTo(quint16 port, const QByteArray &target)
{
    QSslSocket socket;
    socket.setSslConfiguration(TestTls::clientConfiguration());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // Waiting this way keeps the event loop running, which the server in the same process needs to
    // answer. A connection that fails gives an empty answer, which no status check accepts.
    if (!QTest::qWaitFor([&] { return socket.isEncrypted(); }, 10000)) {
        return QByteArray();
    }
    // A complete upgrade request, so that the token or the path is the only thing left to refuse.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray answer;
    // The server is expected to close after refusing. If it has not done so within ten seconds,
    // the prefix on the returned text makes the status check fail and shows what had arrived.
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() != QAbstractSocket::ConnectedState;
    }, 10000);
    return closed ? answer + socket.readAll() : QByteArray("still open: ") + answer;
}

} // namespace

class TestMediaRoomServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signedTokensCarryTheirGrant()
    {
        const MediaRoomKey key = MediaRoomKey::generate();
        const QString token = MediaRoomToken::sign(validGrant(), key);
        const MediaRoomTokenCheck check = MediaRoomToken::verify(token, key, QDateTime::fromSecsSinceEpoch(nowSeconds));
        QCOMPARE(check.refusal, QString());
        QVERIFY(check.grant);
        // The whole grant is compared, so identity, room, attributes and both times have to
        // survive signing and verifying.
        QCOMPARE(*check.grant, validGrant());
    }

    void refusesTokensThatDoNotAdmit_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("refusal");
        // Has to match the key in refusesTokensThatDoNotAdmit(), since the rows are signed here
        // and verified there.
        const MediaRoomKey key{QStringLiteral("APIkey"), QStringLiteral("secret")};
        const QString token = MediaRoomToken::sign(validGrant(), key);
        MediaRoomGrant expired = validGrant();
        // Expires exactly at the time of the check: the last second no longer counts as valid.
        expired.expires = QDateTime::fromSecsSinceEpoch(nowSeconds);
        MediaRoomGrant early = validGrant();
        early.notBefore = QDateTime::fromSecsSinceEpoch(nowSeconds + 10);
        MediaRoomGrant noJoin = validGrant();
        noJoin.roomJoin = false;
        MediaRoomGrant noIdentity = validGrant();
        noIdentity.identity.clear();

        QTest::newRow("other secret") << MediaRoomToken::sign(validGrant(), {key.apiKey, QStringLiteral("other")})
                                      << "invalid signature";
        QTest::newRow("other API key") << MediaRoomToken::sign(validGrant(), {QStringLiteral("APIother"), key.secret})
                                       << "unknown API key";
        QTest::newRow("expired") << MediaRoomToken::sign(expired, key) << "token expired";
        QTest::newRow("not valid yet") << MediaRoomToken::sign(early, key) << "token not valid yet";
        QTest::newRow("no room join") << MediaRoomToken::sign(noJoin, key) << "token grants no room join";
        // A missing identity is reported with the same text as a missing right to join.
        QTest::newRow("no identity") << MediaRoomToken::sign(noIdentity, key) << "token grants no room join";
        // These claims would pass on their own, with the right issuer, room and a far expiry, so
        // the signature is all that stops them.
        QTest::newRow("claims changed after signing")
            << withPart(token, 1, R"({"iss":"APIkey","sub":"talvo:uin:1","nbf":0,"exp":9999999999,"video":{"room":"room-1","roomJoin":true}})")
            << "invalid signature";
        // A token may not choose to go unsigned: the algorithm in the header is refused by itself.
        QTest::newRow("no algorithm") << withPart(token, 0, R"({"alg":"none","typ":"JWT"})")
                                      << "unsupported signing algorithm";
        QTest::newRow("two parts") << token.section(QLatin1Char('.'), 0, 1) << "malformed token";
        // It has three parts like a real token, but * is not a base64url character, so the
        // decoding has to catch it.
        QTest::newRow("not base64") << QStringLiteral("a*b.c.d") << "malformed token";
        QTest::newRow("empty") << QString() << "malformed token";
    }

    void refusesTokensThatDoNotAdmit()
    {
        QFETCH(QString, token);
        QFETCH(QString, refusal);
        const MediaRoomKey key{QStringLiteral("APIkey"), QStringLiteral("secret")};
        const MediaRoomTokenCheck check = MediaRoomToken::verify(token, key, QDateTime::fromSecsSinceEpoch(nowSeconds));
        QCOMPARE(check.refusal, refusal);
        // A refused check must not hand out a grant that a caller could use by mistake.
        QVERIFY(!check.grant);
    }

    // The refusal comes as an HTTP answer before any upgrade, with why in its body.
    void refusesABadTokenBeforeTheUpgrade_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("why");
        // The words in capitals are replaced by signed tokens in the test body, because the
        // server's key is generated there.
        QTest::newRow("bad signature") << "/rtc?access_token=SIGNED_BY_OTHER" << QByteArray("401") << QByteArray("invalid signature");
        QTest::newRow("no token") << "/rtc?auto_subscribe=1" << QByteArray("401") << QByteArray("malformed token");
        QTest::newRow("room not admitted") << "/rtc?access_token=OTHER_ROOM" << QByteArray("401") << QByteArray("no such room");
        // The token is good here, so the 404 comes from the path alone.
        QTest::newRow("another path") << "/other?access_token=VALID" << QByteArray("404") << QByteArray("not found");
    }

    void refusesABadTokenBeforeTheUpgrade()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, why);
        const MediaRoomKey key = MediaRoomKey::generate();
        MediaRoomServer server(key);
        // Only room-1 is admitted, so a correctly signed token for room-2 is still turned away.
        server.setRoomCheck([](const QString &room) { return room == QStringLiteral("room-1"); });
        QVERIFY(server.listen());
        MediaRoomGrant grant = validGrant();
        // The server is not told a time to check against, so the validity has to surround the real
        // present, unlike the fixed time of the token tests.
        grant.notBefore = QDateTime::currentDateTime().addSecs(-10);
        grant.expires = QDateTime::currentDateTime().addSecs(600);
        MediaRoomGrant otherRoom = grant;
        otherRoom.room = QStringLiteral("room-2");
        // Signed with a second generated key; the row expects the signature to be what fails.
        target.replace(QStringLiteral("SIGNED_BY_OTHER"), MediaRoomToken::sign(grant, MediaRoomKey::generate()));
        target.replace(QStringLiteral("OTHER_ROOM"), MediaRoomToken::sign(otherRoom, key));
        target.replace(QStringLiteral("VALID"), MediaRoomToken::sign(grant, key));

        const QByteArray answer = answerTo(server.port(), target.toLatin1());
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.constData());
        QVERIFY2(answer.contains(why), answer.constData());
        // Whatever the answer says, nobody may have entered the room.
        QVERIFY(server.participants(QStringLiteral("room-1")).isEmpty());
    }
};

TALVO_TEST_GUILESS_MAIN(TestMediaRoomServer)
#include "tst_mediaroomserver.moc"
