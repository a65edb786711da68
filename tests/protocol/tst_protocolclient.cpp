/*
 * Runs TalvoProtocolClient against a DevServer in the same process and checks connecting,
 * requests, errors, timeouts and closing. A test scripts the server's answer, connects, starts a
 * request as a task and then acts from the server's side through its ServerConnection. The outcome
 * is read in three places: the exception of the waiting task, the notices that ClosedNotices
 * collects, and the frames the server counted. Where a request has to be pending, the test first
 * waits until the server has received it.
 */
#include "net/HandshakeException.h"
#include "net/PlatformTrust.h"
#include "net/TimeoutException.h"
#include "platform/AsyncTask.h"
#include "protocol/FrameType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvValue.h"
#include "server/DevServer.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

using devserver::DevServer;
using devserver::ServerConnection;

using namespace std::chrono_literals;

namespace {

// A request type the development server does not serve by itself; tests script its answers.
constexpr quint8 probe = 90;
// One above the request type, which is the reply a request waits for unless its options name
// another, as 128 does with 132 below.
constexpr quint8 probeReply = 91;

QByteArray clientFrameHeader(quint32 length, quint8 type, quint8 flags)
{
    QByteArray out(6, 0);
    for (int i = 0; i < 4; ++i) {
        // Shifts by 24, 16, 8 and 0, so the highest byte comes first: 32767 becomes 00 00 7f ff.
        out[i] = char(length >> (24 - 8 * i));
    }
    out[4] = char(type);
    out[5] = char(flags);
    return out;
}

// The exception a task failed with, as a protocol exception (a test failure when it did not fail so).
template<typename T>
std::optional<TalvoProtocolException> protocolFailure(QCoro::Task<T> task)
{
    try {
        TestAsync::run(std::move(task));
    } catch (const TalvoProtocolException &e) {
        return e;
    } catch (const std::exception &e) {
        qWarning() << "unexpected error:" << e.what();
    }
    // Empty both when the task succeeded and when it failed with another exception; the warning
    // above tells the two apart in the log.
    return std::nullopt;
}

// Records the connection-closed notices of a client.
struct ClosedNotices
{
    // The callback keeps a pointer to this object, so it must stay where it was built. The
    // subscription is the last member, which means that both lists exist before it starts and
    // outlive it.
    explicit ClosedNotices(const TalvoProtocolClient &client)
        : subscription(client.onConnectionClosed().subscribe([this](std::exception_ptr error) {
            messages << describeException(error);
            try {
                std::rethrow_exception(error);
            } catch (const TalvoProtocolException &e) {
                // Only protocol exceptions land here, while messages takes each notice, so the two
                // lists need not have the same length.
                protocolErrors.push_back(e);
            } catch (...) {
            }
        }))
    {
    }
    int count() const { return int(messages.size()); }
    QStringList messages;
    std::vector<TalvoProtocolException> protocolErrors;
    Subscription subscription;
};

} // namespace

class TestProtocolClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> _server;

    std::shared_ptr<TalvoProtocolClient> _connect()
    {
        return TestAsync::run(TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration()));
    }

    // Returns the running task without waiting for it, so a test can let the server act while the
    // request is pending.
    QCoro::Task<TlvMap> _probe(TalvoProtocolClient &client, QList<TlvField> fields = {})
    {
        return client.request(probe, std::move(fields));
    }

    // Waits until the client has handled everything the server sent so far.
    void _settle(ServerConnection *connection)
    {
        // The marker follows everything sent before it on the same connection, so its pong shows
        // that the client has got past all of that.
        const QByteArray marker = connection->sendMarkerPing();
        QTRY_VERIFY(connection->hasPong(marker));
    }

private Q_SLOTS:
    void init()
    {
        // A fresh server for each test, so frame counts start at zero and no scripted answer
        // carries over.
        _server = std::make_unique<DevServer>();
        QVERIFY(_server->listen());
    }

    void cleanup() { _server.reset(); }

    void greetsTheServerAndReadsItsSettings_data()
    {
        QTest::addColumn<ServerRegistrationMode>("mode");
        QTest::addColumn<std::optional<QString>>("mediaBaseUrl");
        QTest::newRow("open, default media address") << ServerRegistrationMode::open << std::optional<QString>();
        QTest::newRow("closed, announced media address")
            << ServerRegistrationMode::closed << std::optional<QString>(QStringLiteral("https://127.0.0.1:9555/media"));
    }

    void greetsTheServerAndReadsItsSettings()
    {
        QFETCH(ServerRegistrationMode, mode);
        QFETCH(std::optional<QString>, mediaBaseUrl);
        _server->setRegistrationMode(mode);
        _server->setMediaBaseUrl(mediaBaseUrl);

        auto client = _connect();
        QCOMPARE(client->registrationMode(), mode);
        QCOMPARE(client->mediaBaseUrl(), mediaBaseUrl);
        QVERIFY(client->isOpen());

        const ProtocolFrame hello = _server->lastConnection()->receivedFrames().first();
        QCOMPARE(hello.type, FrameType::hello);
        const TlvMap fields = tlvDecode(hello.payload);
        // The greeting has exactly these four tags; a new field in it has to be added here.
        QCOMPARE(fields.tags(), (QList<quint16>{1, 2, 3, 4}));
        QCOMPARE(fields.required(3, TlvValue::readUint32), 3u);
        QCOMPARE(fields.requireField(4).size(), 48);
        TestAsync::run(client->close());
    }

    void refusesAConnectionWithoutTheApplicationProtocol()
    {
        QSslSocket socket;
        socket.setSslConfiguration(TestTls::clientConfiguration()); // no ALPN offered
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), _server->port());
        // The TLS handshake itself may succeed; it is the server that then turns the connection
        // away, counting it as refused and not as accepted.
        QTRY_COMPARE(_server->refusedCount(), 1);
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(_server->acceptedCount(), 0);
    }

    void rejectsAServerThatSpeaksAnotherProtocol()
    {
        // A server that negotiates no application protocol at all.
        _server->setAcceptedProtocols({});
        // TLS succeeds here, so it is the client that notices the missing protocol, and the error
        // is its own, without a code.
        const auto error = protocolFailure(TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration()));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Server rejected the talvo ALPN negotiation."));
        QCOMPARE(error->code(), std::nullopt);

        // A server that picks one the client did not offer fails the TLS handshake itself.
        _server->setAcceptedProtocols({QByteArrayLiteral("other/1")});
        // This failure comes from the TLS layer as a HandshakeException, which protocolFailure
        // would not return, hence the separate try.
        try {
            TestAsync::run(TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration()));
            QFAIL("connected");
        } catch (const HandshakeException &) {
        }
        QCOMPARE(_server->acceptedCount(), 0);
    }

    void trustsTheServerOnlyThroughThePlatformTrust()
    {
        const QByteArray previous = qgetenv("SSL_CERT_FILE");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so whether
        // it was set has to be kept separately.
        const bool hadPrevious = qEnvironmentVariableIsSet("SSL_CERT_FILE");
        // A failing check returns from the test at once; the guard puts the variable back then
        // too, so later tests don't inherit it.
        auto restore = qScopeGuard([&] {
            if (hadPrevious) {
                qputenv("SSL_CERT_FILE", previous);
            } else {
                qunsetenv("SSL_CERT_FILE");
            }
        });

        qunsetenv("SSL_CERT_FILE");
        try {
            // Without a TLS configuration the client falls back on the platform's trust, which
            // does not know the test CA at this point.
            TestAsync::run(TalvoProtocolClient::connect(_server->endpoint()));
            QFAIL("connected to a server signed by an unknown CA");
        } catch (const HandshakeException &) {
        }

        qputenv("SSL_CERT_FILE", (TestTls::caDirectory() + QStringLiteral("/ca.pem")).toUtf8());
        // The same call now succeeds in the same process, so the trusted certificates have to be
        // looked up for this connection and not kept from the failed one.
        auto client = TestAsync::run(TalvoProtocolClient::connect(_server->endpoint()));
        QVERIFY(client->isOpen());
        QCOMPARE(PlatformTrust::clientConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
        TestAsync::run(client->close());
    }

    void sendsRequestIdsAndMatchesTheReplyByType()
    {
        _server->scriptReply(probe, probeReply, {{2, TlvValue::string(QStringLiteral("pong"))}});
        auto client = _connect();
        const QList<TlvField> fields{{5, TlvValue::uint8(7)}};
        const TlvMap reply = TestAsync::run(_probe(*client, fields));
        QCOMPARE(reply.required(2, TlvValue::readString), QStringLiteral("pong"));
        TestAsync::run(_probe(*client, fields));

        _server->scriptReply(24, 25, {});
        // The first option is the tag that carries the request id, here 100 instead of 1. The
        // second, left empty, is the reply type, so 25 is expected.
        TestAsync::run(client->request(24, {}, RequestOptions{100, std::nullopt}));
        _server->scriptReply(128, 132, {});
        TestAsync::run(client->request(128, {}, RequestOptions{1, quint8(132)}));

        QList<qint64> ids;
        for (const auto &frame : _server->lastConnection()->receivedFrames()) {
            const TlvMap map = tlvDecode(frame.payload);
            if (frame.type == probe) {
                ids << map.required(1, TlvValue::readUint32);
                // The client adds the id under tag 1 to the caller's field 5.
                QCOMPARE(map.tags(), (QList<quint16>{1, 5}));
            } else if (frame.type == 24) {
                ids << map.required(100, TlvValue::readUint32);
            } else if (frame.type == 128) {
                ids << map.required(1, TlvValue::readUint32);
            }
        }
        // One counter runs through all request types, and the greeting takes no number from it.
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4}));
    }

    void answersAPingWhileARequestWaits()
    {
        // With no scripted answer the request stays open until the test replies by hand.
        _server->scriptSilence(probe);
        auto client = _connect();
        auto request = _probe(*client);
        QPointer<ServerConnection> connection = _server->lastConnection();
        QTRY_COMPARE(connection->frameCount(probe), 1);

        connection->ping(QByteArrayLiteral("\x01\x02payload"));
        QTRY_VERIFY(connection->hasPong(QByteArrayLiteral("\x01\x02payload")));
        // The pong went out, yet the ping was not mistaken for the reply.
        QVERIFY(!request.isReady());

        connection->sendFields(probeReply, {{3, TlvValue::uint8(1)}});
        QCOMPARE(TestAsync::run(std::move(request)).required(3, TlvValue::readUint8), quint8(1));
    }

    void queuesARepliesThatArriveBeforeTheirRequest()
    {
        auto client = _connect();
        auto *connection = _server->lastConnection();
        connection->sendFields(probeReply, {{7, TlvValue::uint8(1)}});
        // Without this the request could start before the early reply has arrived, and the test
        // would show nothing about the queue.
        _settle(connection);
        // The early reply is taken at once; nothing is sent to wait for.
        _server->scriptSilence(probe);
        // The server stays silent, so the value 1 can come only from the queued frame.
        QCOMPARE(TestAsync::run(_probe(*client)).required(7, TlvValue::readUint8), quint8(1));

        // A queued reply of another type is dropped and the wait goes on.
        connection->sendFields(73, {});
        _settle(connection);
        _server->scriptReply(probe, probeReply, {{8, TlvValue::uint8(2)}});
        QCOMPARE(TestAsync::run(_probe(*client)).required(8, TlvValue::readUint8), quint8(2));
    }

    void turnsEachErrorFrameIntoItsException_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::optional<int>>("code");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("message");
        // The column type is an optional QString, and a row value has to have exactly that type,
        // so a plain literal would not do.
        const auto some = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("3") << 3 << std::optional<int>(10) << some("Not found.") << "Not found.";
        QTest::newRow("18") << 18 << std::optional<int>(18) << some("Already in a call.") << "Already in a call.";
        // A missing text is replaced by a fixed message, while a missing code, as in the last row,
        // stays missing.
        QTest::newRow("18 without text") << 18 << std::optional<int>(18) << std::optional<QString>() << "Unknown protocol error.";
        QTest::newRow("21") << 21 << std::optional<int>(21) << some("Code expired.") << "Code expired.";
        QTest::newRow("255") << 255 << std::optional<int>(12) << some("Permission denied.") << "Permission denied.";
        QTest::newRow("255 without code") << 255 << std::optional<int>() << some("Oops.") << "Oops.";
    }

    void turnsEachErrorFrameIntoItsException()
    {
        QFETCH(int, type);
        QFETCH(std::optional<int>, code);
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, message);
        _server->scriptError(probe, quint8(type), code, text);
        auto client = _connect();
        const auto error = protocolFailure(_probe(*client));
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->goodbyeReason(), std::nullopt);

        // An error reply ends the request, not the connection.
        _server->scriptReply(probe, probeReply, {});
        TestAsync::run(_probe(*client));
        QVERIFY(client->isOpen());
    }

    void dropsAnErrorFrameThatNoRequestAwaits()
    {
        auto client = _connect();
        auto *connection = _server->lastConnection();
        // Unlike an early reply, an error is not queued. If it were, the probe below would fail
        // with an error that was never meant for it.
        connection->sendError(FrameType::serverError, 12, QStringLiteral("Typing refused."));
        _settle(connection);
        _server->scriptReply(probe, probeReply, {});
        TestAsync::run(_probe(*client));
        QVERIFY(client->isOpen());
    }

    void endsTheConnectionOnTheServerGoodbye_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<int>>("code");
        QTest::addColumn<std::optional<int>>("reason");
        const auto goodbye = [](std::optional<int> reason, std::optional<QString> text) {
            QList<TlvField> fields;
            if (reason) {
                fields.append({1, TlvValue::uint8(quint8(*reason))});
            }
            if (text) {
                fields.append({2, TlvValue::string(*text)});
            }
            return tlvEncode(fields);
        };
        // Reason 3 is the one that brings code 5. Any text sent replaces the fixed message, and an
        // empty text counts as none.
        QTest::newRow("revoked") << goodbye(3, std::nullopt) << "Device revoked." << std::optional<int>(5) << std::optional<int>(3);
        QTest::newRow("revoked with text") << goodbye(3, QStringLiteral("Removed by you.")) << "Removed by you." << std::optional<int>(5) << std::optional<int>(3);
        // A goodbye without a reason reads as reason 0, whereas one that can't be decoded, in the
        // last row, has no reason at all.
        QTest::newRow("no tags") << goodbye(std::nullopt, std::nullopt) << "Server closed the connection." << std::optional<int>() << std::optional<int>(0);
        QTest::newRow("other reason") << goodbye(1, QStringLiteral("Maintenance.")) << "Maintenance." << std::optional<int>() << std::optional<int>(1);
        QTest::newRow("empty text") << goodbye(2, QString()) << "Server closed the connection." << std::optional<int>() << std::optional<int>(2);
        // The size is given because the bytes contain zeros, which would end a plain string. Three
        // bytes are less than the six of a field header, so decoding fails.
        QTest::newRow("undecodable") << QByteArray("\x00\x01\x00", 3) << "Server closed the connection." << std::optional<int>() << std::optional<int>();
    }

    void endsTheConnectionOnTheServerGoodbye()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, message);
        QFETCH(std::optional<int>, code);
        QFETCH(std::optional<int>, reason);
        _server->scriptSilence(probe);
        auto client = _connect();
        ClosedNotices notices(*client);
        auto waiting = _probe(*client);
        QPointer<ServerConnection> connection = _server->lastConnection();
        // The request must have reached the server, or the goodbye could arrive before anything is
        // waiting for it.
        QTRY_COMPARE(connection->frameCount(probe), 1);

        connection->sendFrame(FrameType::goodbye, payload);
        connection->close(); // the server closes the socket after its goodbye
        const auto pending = protocolFailure(std::move(waiting));
        QVERIFY(pending);
        QCOMPARE(pending->message(), message);
        QCOMPARE(pending->code(), code);
        QCOMPARE(pending->goodbyeReason(), reason);

        // The pointer turns null once the server has deleted its connection, which shows that the
        // socket is gone.
        QTRY_VERIFY(!connection);
        // Gives a second notice the chance to arrive: the goodbye and the closed socket after it
        // must be reported as one event.
        QCoreApplication::processEvents();
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.messages.value(0), message);
        QCOMPARE(notices.protocolErrors.at(0).goodbyeReason(), reason);

        const auto later = protocolFailure(_probe(*client));
        QVERIFY(later);
        // The client keeps the reason it ended with and gives it to later requests as well.
        QCOMPARE(later->message(), message);
        QCOMPARE(_server->frameCount(probe), 1); // failed before sending
    }

    void endsTheConnectionWhenTheServerClosesIt()
    {
        _server->scriptSilence(probe);
        auto client = _connect();
        ClosedNotices notices(*client);
        auto waiting = _probe(*client);
        QTRY_COMPARE(_server->frameCount(probe), 1);
        // No goodbye is sent here; the closed socket alone has to fail the request and raise the
        // notice.
        _server->lastConnection()->close();
        const auto error = protocolFailure(std::move(waiting));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Server closed the connection."));
        QCOMPARE(error->code(), std::nullopt);
        QCOMPARE(notices.count(), 1);
        QVERIFY(!client->isOpen());
    }

    void closesTheConnectionOnBrokenFraming_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A length of 1 can't cover the type and flags bytes. The rows need no payload, as the
        // header alone breaks the framing.
        QTest::newRow("length below 2") << clientFrameHeader(1, 2, 0) << "Server sent an invalid frame header.";
        QTest::newRow("length above 32766") << clientFrameHeader(32'767, 2, 0) << "Server sent an oversized frame.";
        QTest::newRow("compressed") << clientFrameHeader(2, probeReply, 1) << "Compressed frames are not supported yet.";
        QTest::newRow("unknown flags") << clientFrameHeader(2, probeReply, 4) << "Server sent unsupported frame flags.";
    }

    void closesTheConnectionOnBrokenFraming()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        _server->scriptSilence(probe);
        auto client = _connect();
        ClosedNotices notices(*client);
        auto waiting = _probe(*client);
        QPointer<ServerConnection> connection = _server->lastConnection();
        QTRY_COMPARE(connection->frameCount(probe), 1);

        // Sent as raw bytes, since these headers are not ones a proper frame would have.
        connection->sendRaw(bytes);
        const auto error = protocolFailure(std::move(waiting));
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(error->code(), std::optional<int>(8));

        QCOMPARE(notices.count(), 1); // the owner hears of it and reconnects
        QCOMPARE(notices.messages.value(0), message);
        QTRY_VERIFY(!connection);           // and the socket is really gone
        const auto later = protocolFailure(_probe(*client));
        QVERIFY(later);
        QCOMPARE(later->message(), message);
    }

    void failsAnOversizedRequestBeforeSending()
    {
        _server->scriptReply(probe, probeReply, {});
        auto client = _connect();
        // The request id takes 10 bytes and the field's header 6: this payload is exactly the largest.
        const QList<TlvField> largest{{2, QByteArray(32'764 - 16, 'x')}};
        TestAsync::run(_probe(*client, largest));
        const QList<TlvField> tooLarge{{2, QByteArray(32'764 - 15, 'x')}};
        const auto error = protocolFailure(_probe(*client, tooLarge));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Client attempted to send an oversized frame."));
        QCOMPARE(error->code(), std::optional<int>(8));
        // Only the first request was sent. The refusal happens before anything is written, so the
        // connection stays usable.
        QCOMPARE(_server->frameCount(probe), 1);
        QVERIFY(client->isOpen());
    }

    void timesOutAReplyAndClosesTheConnection()
    {
        // Installed before connecting, so that the client's waits run on the fake clock and move
        // only when the test advances it.
        ScopedFakeClock fake;
        _server->scriptSilence(probe);
        auto client = _connect();
        ClosedNotices notices(*client);
        QPointer<ServerConnection> connection = _server->lastConnection();

        auto waiting = _probe(*client);
        QTRY_COMPARE(connection->frameCount(probe), 1);
        fake.clock.advance(6s);
        connection->sendFields(73, {}); // a frame of another type: dropped, and the wait starts anew
        _settle(connection);
        // The reply limit is 10 s. The clock now stands at 15.999 s since the request but at 9.999
        // s since the other frame, so the wait is still on, and the next millisecond ends it.
        fake.clock.advance(9'999ms);
        QVERIFY(!waiting.isReady());
        fake.clock.advance(1ms);
        const auto error = protocolFailure(std::move(waiting));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Server response timed out."));
        QCOMPARE(error->code(), std::nullopt);

        QCOMPARE(notices.count(), 1);
        QTRY_VERIFY(!connection); // a late reply has nowhere to go
        const auto later = protocolFailure(_probe(*client));
        QVERIFY(later);
        QCOMPARE(later->message(), QStringLiteral("Server response timed out."));
    }

    void timesOutAGreetingThatIsNeverAnswered()
    {
        ScopedFakeClock fake;
        _server->setStallNewConnections(true);
        auto connecting = TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration());
        // The greeting has to be out before the clock moves, so that the 10 s measured are those
        // of the wait for its answer.
        QTRY_COMPARE(_server->frameCount(FrameType::hello), 1);
        QPointer<ServerConnection> connection = _server->lastConnection();
        fake.clock.advance(10s);
        const auto error = protocolFailure(std::move(connecting));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Server response timed out."));
        QTRY_VERIFY(!connection);
    }

    void givesUpConnectingAfterTheConnectLimit()
    {
        ScopedFakeClock fake;
        QTcpServer silent; // accepts, but never answers the TLS handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto connecting = TalvoProtocolClient::connect({QStringLiteral("127.0.0.1"), silent.serverPort()}, TestTls::clientConfiguration());
        QTRY_VERIFY(silent.hasPendingConnections());
        std::unique_ptr<QTcpSocket> accepted(silent.nextPendingConnection());
        // The first TLS bytes show that the TCP connection stands and that the client is now
        // waiting for the handshake.
        QTRY_VERIFY(accepted->bytesAvailable() > 0); // the client's hello
        // The limit for connecting is 15 s, apart from the 10 s for a reply: one millisecond short
        // of it the task must still be open.
        fake.clock.advance(14'999ms);
        QVERIFY(!connecting.isReady());
        fake.clock.advance(1ms);
        try {
            TestAsync::run(std::move(connecting));
            QFAIL("connected");
        } catch (const TimeoutException &e) {
            QCOMPARE(e.message(), QStringLiteral("Connection to 127.0.0.1:%1 timed out").arg(silent.serverPort()));
            QCOMPARE(e.duration(), std::chrono::milliseconds(15s));
        }
        // Giving up must also drop the socket, not just fail the task.
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    }

    void closesWithAGoodbyeOnce()
    {
        _server->scriptSilence(probe);
        auto client = _connect();
        ClosedNotices notices(*client);
        QPointer<ServerConnection> connection = _server->lastConnection();
        auto waiting = _probe(*client);
        QTRY_COMPARE(connection->frameCount(probe), 1);

        TestAsync::run(client->close());
        // The second close must return normally and send nothing, which the goodbye count of 1
        // below confirms.
        TestAsync::run(client->close());
        const auto error = protocolFailure(std::move(waiting));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Connection closed."));

        QTRY_VERIFY(!connection);
        QCOMPARE(_server->frameCount(FrameType::goodbye), 1);
        // A close that the client asked for is no lost connection, so its owner gets no notice.
        QCOMPARE(notices.count(), 0);
        const auto later = protocolFailure(_probe(*client));
        QVERIFY(later);
        // A request started after the close gets another message than the one that was waiting
        // when it happened.
        QCOMPARE(later->message(), QStringLiteral("Connection is closing."));
    }

    void closesWithoutAGoodbyeWhenToldOrWhenFailed()
    {
        auto quiet = _connect();
        QPointer<ServerConnection> quietConnection = _server->lastConnection();
        // The argument false leaves the goodbye out.
        TestAsync::run(quiet->close(false));
        QTRY_VERIFY(!quietConnection);

        auto failed = _connect();
        ClosedNotices notices(*failed);
        _server->lastConnection()->close();
        // Waits until the client knows of the loss; closing earlier would be an ordinary close
        // with a goodbye.
        QTRY_COMPARE(notices.count(), 1);
        TestAsync::run(failed->close());
        // The count covers the whole server, so it speaks for both clients at once.
        QCOMPARE(_server->frameCount(FrameType::goodbye), 0);
    }

    void endsEveryFeedOnClose()
    {
        auto client = _connect();
        int done = 0;
        // The third callback runs when the feed ends; the empty ones leave values and errors
        // unhandled.
        auto messages = client->onNewMessage().subscribe({}, {}, [&] { ++done; });
        auto calls = client->onCallEvent().subscribe({}, {}, [&] { ++done; });
        auto closed = client->onConnectionClosed().subscribe({}, {}, [&] { ++done; });
        TestAsync::run(client->close());
        QCOMPARE(done, 3);
        // Subscribing after the close ends at once, so a late subscriber is not left waiting; done
        // goes from 3 to 4.
        auto late = client->onTyping().subscribe({}, {}, [&] { ++done; });
        QCOMPARE(done, 4);
    }
};

TALVO_TEST_GUILESS_MAIN(TestProtocolClient)
#include "tst_protocolclient.moc"
