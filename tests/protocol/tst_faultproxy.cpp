/*
 * Puts FaultProxy between a protocol client and a DevServer and checks each fault from both ends.
 * The tests connect through the proxy with _connect, send the probe request with answered, and
 * compare the client's state with the counters of proxy and server. After a drop, a cut or a
 * server restart they connect once more, to show that the fault has not outlived the connection it
 * hit.
 */
#include "platform/AsyncTask.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TalvoProtocolException.h"
#include "server/DevServer.h"
#include "support/FaultProxy.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

using devserver::DevServer;

using namespace std::chrono_literals;

// The fault proxy between a protocol client and the development server: it carries TLS through
// untouched, and drops, stalls and cuts as told; the server goes down and comes back on its state.
class TestFaultProxy : public QObject
{
    Q_OBJECT

    // A request type the development server does not serve by itself; the tests script its answer.
    static constexpr quint8 probe = 90;
    static constexpr quint8 probeReply = 91;

    std::unique_ptr<DevServer> _server;
    std::unique_ptr<FaultProxy> _proxy;

    // Connects to the proxy's port, not the server's. A failed connection comes out as an
    // exception, which the test of the server going down relies on.
    std::shared_ptr<TalvoProtocolClient> _connect()
    {
        return TestAsync::run(
            TalvoProtocolClient::connect({QStringLiteral("127.0.0.1"), int(_proxy->port())}, TestTls::clientConfiguration()));
    }

    // Turns a failed request into false, whatever the std::exception was, so callers learn that it
    // failed but not why.
    static bool answered(TalvoProtocolClient &client)
    {
        try {
            TestAsync::run(client.request(probe, {}));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

private Q_SLOTS:
    void init()
    {
        // The server has to listen first, because the proxy is built with its port.
        _server = std::make_unique<DevServer>();
        QVERIFY(_server->listen());
        _server->scriptReply(probe, probeReply, {});
        _proxy = std::make_unique<FaultProxy>(QStringLiteral("127.0.0.1"), _server->port());
        QVERIFY(_proxy->listen());
    }

    void cleanup()
    {
        _proxy.reset();
        _server.reset();
    }

    void carriesTheConnectionWithTheServersCertificate()
    {
        auto client = _connect();
        QVERIFY(answered(*client));
        QCOMPARE(_proxy->openCount(), 1);
    }

    void droppingClosesEveryConnection()
    {
        auto first = _connect();
        auto second = _connect();
        _proxy->dropAll();
        QTRY_VERIFY(!first->isOpen());
        QTRY_VERIFY(!second->isOpen());
        QTRY_COMPARE(_server->connections().size(), 0);
        QVERIFY(answered(*_connect()));
    }

    void aStallHoldsWhatComesUntilItEnds()
    {
        auto client = _connect();
        _proxy->stall(1500ms);
        auto waiting = client->request(probe, {});
        // The request is already on its way, and 500 ms lies well inside the 1500 ms stall, so a
        // frame that the proxy let through would have been counted by now.
        QTest::qWait(500);
        QCOMPARE(_server->frameCount(probe), 0);
        TestAsync::run(std::move(waiting));
        QCOMPARE(_server->frameCount(probe), 1);
        QVERIFY(client->isOpen());
    }

    void aCutForwardsHalfAndCloses_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::newRow("to the server") << true;
        QTest::newRow("to the program") << false;
    }

    void aCutForwardsHalfAndCloses()
    {
        QFETCH(bool, toServer);
        auto client = _connect();
        // Set after the connection is up, so that the cut falls on the probe exchange and not on
        // the TLS handshake or the greeting.
        _proxy->cutNext(toServer ? FaultProxy::Direction::toServer : FaultProxy::Direction::toProgram);
        QVERIFY(!answered(*client));
        QVERIFY(!client->isOpen());
        QCOMPARE(_proxy->cutCount(), 1);
        QVERIFY(!_proxy->cutPending());
        // Half a request is no request; a whole one was served, and half its answer came back.
        QCOMPARE(_server->frameCount(probe), toServer ? 0 : 1);
        // A cut is used up by one transfer; the next connection goes through whole.
        QVERIFY(answered(*_connect()));
    }

    void theServerComesBackOnItsState()
    {
        auto client = _connect();
        _server->store().users().ensure(1234);
        _server->goDown();
        QTRY_VERIFY(!client->isOpen());
        bool refused = false;
        try {
            _connect();
        } catch (const std::exception &) {
            refused = true;
        }
        QVERIFY(refused);
        QVERIFY(_server->comeBack());
        // The proxy still forwards to the port it was given in init, so an answer shows that the
        // server is back on that port.
        QVERIFY(answered(*_connect()));
        QVERIFY(_server->store().users().find(1234));
    }
};

TALVO_TEST_MAIN(TestFaultProxy)
#include "tst_faultproxy.moc"
