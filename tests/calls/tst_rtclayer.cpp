#include "calls/rtc/GstSupport.h"
#include "calls/rtc/IceAgentSetup.h"
#include "calls/rtc/RtcConfiguration.h"
#include "calls/rtc/RtcConnectionWatchdog.h"
#include "calls/rtc/RtcStatsMapper.h"
#include "calls/rtc/SdpMediaDirections.h"
#include "calls/rtc/SdpTransportIdentity.h"
#include "calls/rtc/WebrtcbinIceSettings.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

// The WebRTC layer's translations: ICE servers to webrtcbin, statistics from webrtcbin, the
// transport identity and media directions of a description, and the watchdog that reports a silent
// peer; and how a webrtcbin's ICE agent is set up.

namespace {

RtcStatsReport report(const QString &id, const QString &type, const QVariantMap &values)
{
    return RtcStatsReport{id, type, 1.0, values};
}

} // namespace

class TestRtcLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translatesIceServersForWebrtcbin_data()
    {
        QTest::addColumn<QList<RtcIceServer>>("servers");
        QTest::addColumn<bool>("relay");
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QStringList>("turn");

        QTest::newRow("first stun only") << QList<RtcIceServer>{{QStringLiteral("stun:one.example:3478"), {}, {}},
                                                                {QStringLiteral("stun:two.example:3478"), {}, {}}}
                                         << false << QStringLiteral("stun://one.example:3478") << QStringList{};
        QTest::newRow("turn with encoded credentials")
            << QList<RtcIceServer>{{QStringLiteral("turn:127.0.0.1:3478?transport=udp"), QStringLiteral("u@x"),
                                    QStringLiteral("p:/ss")}}
            << false << QString() << QStringList{QStringLiteral("turn://u%40x:p%3A%2Fss@127.0.0.1:3478?transport=udp")};
        QTest::newRow("turns and upper-case scheme")
            << QList<RtcIceServer>{{QStringLiteral(" TURNS:relay.example:5349"), QStringLiteral("u"),
                                    QStringLiteral("p")}}
            << true << QString() << QStringList{QStringLiteral("turns://u:p@relay.example:5349")};
        QTest::newRow("turn without credentials")
            << QList<RtcIceServer>{{QStringLiteral("turn:relay.example"), {}, {}}} << false << QString()
            << QStringList{QStringLiteral("turn://:@relay.example")};
        QTest::newRow("unknown scheme dropped")
            << QList<RtcIceServer>{{QStringLiteral("http://x"), {}, {}}, {QStringLiteral("nothing"), {}, {}}} << false
            << QString() << QStringList{};
    }

    void translatesIceServersForWebrtcbin()
    {
        QFETCH(QList<RtcIceServer>, servers);
        QFETCH(bool, relay);
        QFETCH(QString, stun);
        QFETCH(QStringList, turn);
        const auto settings = WebrtcbinIceSettings::from(
            RtcConfiguration{servers, relay ? RtcIceTransportPolicy::relay : RtcIceTransportPolicy::all});
        QCOMPARE(settings.stunServer.value_or(QString()), stun);
        QCOMPARE(settings.turnServers, turn);
        QCOMPARE(settings.relayOnly, relay);
    }

    // Port mapping would send discovery packets to the local network on every connection.
    void theIceAgentMapsNoPorts()
    {
        GstSupport::ensureInitialized();
        GstElement *webrtc = GST_ELEMENT(gst_object_ref_sink(GstSupport::makeElement("webrtcbin")));
        IceAgentSetup::prepare(webrtc);
        GstWebRTCICE *ice = nullptr;
        g_object_get(webrtc, "ice-agent", &ice, nullptr);
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        QVERIFY(agent);
        gboolean upnp = TRUE;
        g_object_get(agent, "upnp", &upnp, nullptr);
        g_object_unref(agent);
        gst_object_unref(ice);
        gst_object_unref(webrtc);
        QCOMPARE(upnp, FALSE);
    }

    // Machines on a network without a DHCP server reach each other only by their link-local IPv4
    // addresses; IPv6 link-local ones need a scope that a candidate cannot carry.
    void gathersOnTheAddressesThatReachAPeer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("gathered");
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("loopback v6") << QStringLiteral("::1") << true;
        QTest::newRow("private") << QStringLiteral("192.168.1.20") << true;
        QTest::newRow("link-local v4") << QStringLiteral("169.254.17.3") << true;
        QTest::newRow("unique local v6") << QStringLiteral("fd00::2") << true;
        QTest::newRow("link-local v6") << QStringLiteral("fe80::fc:ff:fe00:1") << false;
        QTest::newRow("none") << QString() << false;
    }

    void gathersOnTheAddressesThatReachAPeer()
    {
        QFETCH(QString, address);
        QFETCH(bool, gathered);
        QCOMPARE(IceAgentSetup::gathersOn(QHostAddress(address)), gathered);
    }

    void configurationMapCarriesThePolicyOnlyForRelay()
    {
        RtcConfiguration configuration{{{QStringLiteral("turn:h"), QStringLiteral("u"), std::nullopt}},
                                       RtcIceTransportPolicy::all};
        const QVariantMap open = configuration.toMap();
        QVERIFY(!open.contains(QStringLiteral("iceTransportPolicy")));
        QCOMPARE(open.value(QStringLiteral("sdpSemantics")).toString(), QStringLiteral("unified-plan"));
        const QVariantMap server = open.value(QStringLiteral("iceServers")).toList().value(0).toMap();
        QCOMPARE(server,
                 (QVariantMap{{QStringLiteral("urls"), QStringLiteral("turn:h")},
                              {QStringLiteral("username"), QStringLiteral("u")}}));
        configuration.iceTransportPolicy = RtcIceTransportPolicy::relay;
        QCOMPARE(configuration.toMap().value(QStringLiteral("iceTransportPolicy")).toString(), QStringLiteral("relay"));
    }

    void camelCasesStatKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << QStringLiteral("bytes-received") << QStringLiteral("bytesReceived");
        QTest::newRow("four words") << QStringLiteral("selected-candidate-pair-id")
                                    << QStringLiteral("selectedCandidatePairId");
        QTest::newRow("one word") << QStringLiteral("jitter") << QStringLiteral("jitter");
    }

    void camelCasesStatKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(RtcStatsMapper::camelCaseKey(key), expected);
    }

    void derivesTheRelayProtocolFromTheServerAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("protocol");
        QTest::newRow("turns") << QStringLiteral("turns:127.0.0.1:5349") << QStringLiteral("tls");
        QTest::newRow("turns upper case") << QStringLiteral("TURNS:h:5349?transport=tcp") << QStringLiteral("tls");
        QTest::newRow("turn over tcp") << QStringLiteral("turn:h:3478?transport=tcp") << QStringLiteral("tcp");
        QTest::newRow("turn") << QStringLiteral("turn:h:3478") << QStringLiteral("udp");
    }

    void derivesTheRelayProtocolFromTheServerAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, protocol);
        QCOMPARE(RtcStatsMapper::relayProtocolForUrl(url), protocol);
    }

    void completesCandidatesByThePairThatNamesThem_data()
    {
        QTest::addColumn<qint64>("priority");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("relayProtocol");
        const QStringList turns{QStringLiteral("turn:127.0.0.1:3478?transport=udp"),
                                QStringLiteral("turns:127.0.0.1:5349")};
        QTest::newRow("relayed over udp") << qint64(505414655) << turns.first() << QStringLiteral("udp");
        QTest::newRow("relayed over tls") << qint64(337642495) << turns.last() << QStringLiteral("tls");
    }

    void completesCandidatesByThePairThatNamesThem()
    {
        QFETCH(qint64, priority);
        QFETCH(QString, url);
        QFETCH(QString, relayProtocol);
        const QStringList turnUrls{QStringLiteral("stun:127.0.0.1:3478"),
                                   QStringLiteral("turn:127.0.0.1:3478?transport=udp"),
                                   QStringLiteral("turns:127.0.0.1:5349")};
        // As webrtcbin gives them: the local candidate labelled remote and the other way round.
        const QList<RtcStatsReport> given{
            report(QStringLiteral("pair"), QStringLiteral("candidate-pair"),
                   {{QStringLiteral("localCandidateId"), QStringLiteral("L")},
                    {QStringLiteral("remoteCandidateId"), QStringLiteral("R")}}),
            report(QStringLiteral("L"), QStringLiteral("remote-candidate"),
                   {{QStringLiteral("candidateType"), QStringLiteral("relay")},
                    {QStringLiteral("priority"), priority},
                    {QStringLiteral("url"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("relayProtocol"), QStringLiteral("none")}}),
            report(QStringLiteral("R"), QStringLiteral("local-candidate"),
                   {{QStringLiteral("candidateType"), QStringLiteral("relay")}}),
        };
        const auto completed = RtcStatsMapper::completed(given, turnUrls);
        QCOMPARE(completed[1].type, QStringLiteral("local-candidate"));
        QCOMPARE(completed[2].type, QStringLiteral("remote-candidate"));
        QCOMPARE(completed[1].values.value(QStringLiteral("url")).toString(), url);
        QCOMPARE(completed[1].values.value(QStringLiteral("relayProtocol")).toString(), relayProtocol);
        QVERIFY(!completed[2].values.contains(QStringLiteral("relayProtocol")));
    }

    void unnamedRelayProtocolIsDropped()
    {
        const auto completed =
            RtcStatsMapper::completed({report(QStringLiteral("c"), QStringLiteral("local-candidate"),
                                              {{QStringLiteral("candidateType"), QStringLiteral("host")},
                                               {QStringLiteral("relayProtocol"), QStringLiteral("none")}})},
                                      {});
        QVERIFY(!completed.first().values.contains(QStringLiteral("relayProtocol")));
    }

    void readsTheTransportIdentityOfADescription()
    {
        const QString sdp =
            QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=ice-ufrag:abc\r\na=ice-pwd:secret\r\n"
                           "a=fingerprint:sha-256 AA:BB\r\nm=video 9 UDP/TLS/RTP/SAVPF 97\r\na=ice-ufrag:other\r\n");
        const auto identity = SdpTransportIdentity::fromSdp(sdp);
        QCOMPARE(identity.iceUfrag, QStringLiteral("abc"));
        QCOMPARE(identity.icePwd, QStringLiteral("secret"));
        QCOMPARE(identity.fingerprint, QStringLiteral("sha-256 AA:BB"));
    }

    void readsAndRewritesMediaDirections_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QStringList>("mids");
        QTest::addColumn<QStringList>("inactive");
        QTest::addColumn<QString>("inactiveAsSendonly");

        // A session-level direction is no media section's; a section may name its mid after its direction.
        const QString offer = QStringLiteral("v=0\r\na=inactive\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                                             "a=mid:application0\r\nm=audio 0 RTP 96\r\na=inactive\r\na=mid:audio1\r\n"
                                             "m=audio 0 RTP 96\r\na=mid:audio2\r\na=sendonly\r\n");
        QTest::newRow("one inactive section") << offer << QStringList{"application0", "audio1", "audio2"}
                                              << QStringList{"audio1"} << QString(offer).replace(QStringLiteral("a=inactive\r\na=mid:audio1"), QStringLiteral("a=sendonly\r\na=mid:audio1"));
        const QString bare = QStringLiteral("v=0\nm=audio 9 RTP 96\na=inactive\nm=video 9 RTP 97\na=recvonly\n");
        QTest::newRow("line feeds only, no mids") << bare << QStringList{"", ""} << QStringList{""}
                                                  << QStringLiteral("v=0\nm=audio 9 RTP 96\na=sendonly\nm=video 9 RTP 97\na=recvonly\n");
        QTest::newRow("nothing inactive") << QStringLiteral("v=0\r\nm=audio 9 RTP 96\r\na=mid:0\r\na=sendrecv\r\n")
                                          << QStringList{"0"} << QStringList{}
                                          << QStringLiteral("v=0\r\nm=audio 9 RTP 96\r\na=mid:0\r\na=sendrecv\r\n");
    }

    void readsAndRewritesMediaDirections()
    {
        QFETCH(QString, sdp);
        QFETCH(QStringList, mids);
        QFETCH(QStringList, inactive);
        QFETCH(QString, inactiveAsSendonly);
        QCOMPARE(SdpMediaDirections::mids(sdp), mids);
        QCOMPARE(SdpMediaDirections::midsWith(sdp, QStringLiteral("inactive")), inactive);
        const QString rewritten =
            SdpMediaDirections::rewrite(sdp, inactive, QStringLiteral("inactive"), QStringLiteral("sendonly"));
        QCOMPARE(rewritten, inactiveAsSendonly);
        QCOMPARE(SdpMediaDirections::rewrite(rewritten, inactive, QStringLiteral("sendonly"), QStringLiteral("inactive")), sdp);
    }

    void watchdogReportsSilenceAndItsEnd()
    {
        ScopedFakeClock fake;
        quint64 packets = 0;
        QList<bool> changes;
        RtcConnectionWatchdog watchdog([&packets] { return packets; },
                                       [&changes](bool stalled) { changes.append(stalled); });
        watchdog.watch();
        for (int second = 0; second < 10; ++second) {
            ++packets;
            fake.clock.advance(std::chrono::seconds(1));
        }
        QVERIFY(changes.isEmpty());
        fake.clock.advance(std::chrono::seconds(4));
        QVERIFY(changes.isEmpty());
        fake.clock.advance(std::chrono::seconds(2));
        QCOMPARE(changes, QList<bool>{true});
        QVERIFY(watchdog.isStalled());
        fake.clock.advance(std::chrono::seconds(10));
        QCOMPARE(changes, QList<bool>{true});
        ++packets;
        fake.clock.advance(std::chrono::seconds(1));
        QCOMPARE(changes, (QList<bool>{true, false}));
        watchdog.stop();
        fake.clock.advance(std::chrono::seconds(20));
        QCOMPARE(changes, (QList<bool>{true, false}));
        QCOMPARE(fake.clock.pendingTimers(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRtcLayer)
#include "tst_rtclayer.moc"
