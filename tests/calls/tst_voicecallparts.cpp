/*
 * Feeds fixed inputs to the call engine's helper classes and compares what they return. Most
 * checks are Qt data tables: a slot ending in _data() adds columns and rows, and the slot of the
 * same name without the suffix runs once for each row. Small builders make the servers, statistics
 * and signals, and other helpers flatten results into string lists, so that one comparison covers
 * both content and order. The test class has no data members; what could leak from one test to the
 * next is the cached environment, which is reset after each of them.
 */
#include "CallErrorMetaType.h"
#include "calls/CallIceServerMapping.h"
#include "calls/RemoteSignalQueue.h"
#include "calls/VoiceCallDiagnosticLog.h"
#include "calls/VoiceCallDiagnostics.h"
#include "calls/VoiceCallErrors.h"
#include "calls/VoiceCallIcePolicy.h"
#include "calls/VoiceCallService.h"
#include "calls/VoiceCallStats.h"
#include "calls/rtc/RtcException.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "protocol/ServerDefaults.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The call engine's rules that need no peer connection: ICE routes, servers and modes, statistics,
// error classification, the early-signal queue, the event log and the report's layout.

Q_DECLARE_METATYPE(VoiceCallIceMode)
Q_DECLARE_METATYPE(RtcStatsReport)
Q_DECLARE_METATYPE(VoiceCallIceRouteSnapshot)
Q_DECLARE_METATYPE(CallIceServer)
Q_DECLARE_METATYPE(CallSignalEvent)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

using Route = VoiceCallIceRouteSnapshot;

// The user name and password are fixed, so the tables vary only the URL; mapsOneServerToAnEntry()
// expects exactly these two values.
CallIceServer server(const QString &url)
{
    return {url, QStringLiteral("user"), QStringLiteral("secret")};
}

// Joins the URLs of all entries in entry order, so a single comparison notices a server that was
// dropped, added or moved.
QStringList urlsOf(const QList<RtcIceServer> &entries)
{
    QStringList urls;
    for (const auto &entry : entries) {
        urls.append(entry.urls);
    }
    return urls;
}

// The third field is the same constant in every report, as no check here reads it back.
RtcStatsReport stat(const QString &id, const QString &type, const QVariantMap &values)
{
    return {id, type, 1.0, values};
}

// The text goes into exactly one field, candidate for an ICE candidate and sdp for every other
// type. The other field stays unset, which textsOf() relies on to get the text back.
CallSignalEvent signalOf(const QString &callId, CallSignalType type, const QString &text)
{
    CallSignalEvent signal;
    signal.callId = callId;
    signal.signalType = type;
    if (type == CallSignalType::iceCandidate) {
        signal.candidate = text;
    } else {
        signal.sdp = text;
    }
    return signal;
}

// Reads sdp first, then candidate, then falls back to an empty string. For signals made by
// signalOf() this returns the text they were built with, whatever their type.
QStringList textsOf(const QList<CallSignalEvent> &signals)
{
    QStringList texts;
    for (const auto &signal : signals) {
        texts.append(signal.sdp.value_or(signal.candidate.value_or(QString())));
    }
    return texts;
}

// Scans the text once and tracks only the nesting depth and whether it is inside a string. A
// string is a key when it opens at depth 1 right after a brace or comma: {"a":{"b":1},"c":"x"}
// gives a and c, because b sits at depth 2 and x follows a colon. The text must be a compact JSON
// object, since a blank before a key would hide it.
QStringList keysInOrder(const QByteArray &compactJson)
{
    // Top-level keys as the text lists them (QJsonObject would sort them).
    QStringList keys;
    int depth = 0;
    bool inString = false;
    QString current;
    bool readingKey = false;
    for (int i = 0; i < compactJson.size(); ++i) {
        const char c = compactJson[i];
        if (inString) {
            // Steps over the escaped character, so that an escaped quote does not end the string.
            // Neither character is added to current, which means that a key with an escape in it
            // would come out shortened.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (readingKey) {
                    keys.append(current);
                    readingKey = false;
                }
            } else if (readingKey) {
                current += QLatin1Char(c);
            }
            // Characters inside a string never reach the depth counting below, so a brace within a
            // value does no harm.
            continue;
        }
        if (c == '"') {
            inString = true;
            // The depth test comes first and also guards the index: depth is still 0 at the first
            // character, so compactJson[-1] is never read.
            readingKey = depth == 1 && (compactJson[i - 1] == '{' || compactJson[i - 1] == ',');
            current.clear();
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

} // namespace

class TestVoiceCallParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A test that sets the environment leaves no value of it read behind.
    void cleanup() { ServerDefaults::resetCachedEnvironmentForTesting(); }

    // The columns give the route, its one-line summary and whether it counts as a relay route. A
    // missing candidate type is shown as a question mark, the protocol, relay and network parts
    // appear only when they hold text, and the pair id ("p" in the second row) is not part of the
    // summary. A relay at either end is enough for the flag.
    void summarisesARoute_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("relay");
        QTest::newRow("empty") << Route{} << QStringLiteral("? -> ?") << false;
        QTest::newRow("host pair with protocol")
            << Route{QStringLiteral("p"), QStringLiteral("host"), QStringLiteral("host"), QStringLiteral("udp"), {}, {}}
            << QStringLiteral("host -> host, protocol=udp") << false;
        QTest::newRow("local relay over tls")
            << Route{{},
                     QStringLiteral("relay"),
                     QStringLiteral("srflx"),
                     QStringLiteral("udp"),
                     QStringLiteral("tls"),
                     QStringLiteral("wifi")}
            << QStringLiteral("relay -> srflx, protocol=udp, relay=tls, network=wifi") << true;
        // Two kinds of nothing are mixed on purpose: {} leaves a field unset, while QString() sets
        // it to an empty text. Both must vanish from the summary.
        QTest::newRow("remote relay, empty values left out")
            << Route{{}, {}, QStringLiteral("relay"), QString(), QString(), {}} << QStringLiteral("? -> relay") << true;
    }

    void summarisesARoute()
    {
        QFETCH(Route, route);
        QFETCH(QString, summary);
        QFETCH(bool, relay);
        QCOMPARE(route.summary(), summary);
        QCOMPARE(route.isRelayRoute(), relay);
    }

    // The error column holds the expected exception message and is empty when the filter should
    // return a list. In the two relay modes an input without a fitting server is an error, not an
    // empty result.
    void filtersServersByMode_data()
    {
        QTest::addColumn<QList<CallIceServer>>("servers");
        QTest::addColumn<VoiceCallIceMode>("mode");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("error");
        // The last URL starts with blanks and is in upper case. The filter has to recognise it as
        // turns all the same, yet hand it back unchanged, as the expected lists show.
        const QList<CallIceServer> mixed{server(QStringLiteral("stun:s:3478")), server(QStringLiteral("turn:t:3478")),
                                         server(QStringLiteral("  TURNS:t:5349"))};
        QTest::newRow("normal keeps all") << mixed << VoiceCallIceMode::normal
                                          << QStringList{QStringLiteral("stun:s:3478"), QStringLiteral("turn:t:3478"),
                                                         QStringLiteral("  TURNS:t:5349")}
                                          << QString();
        QTest::newRow("relay keeps turn and turns")
            << mixed << VoiceCallIceMode::relay
            << QStringList{QStringLiteral("turn:t:3478"), QStringLiteral("  TURNS:t:5349")} << QString();
        QTest::newRow("secure relay keeps blank-led upper-case turns")
            << mixed << VoiceCallIceMode::secureRelay << QStringList{QStringLiteral("  TURNS:t:5349")} << QString();
        QTest::newRow("relay with stun only")
            << QList<CallIceServer>{server(QStringLiteral("stun:s"))} << VoiceCallIceMode::relay << QStringList{}
            << QStringLiteral("relay_unavailable");
        QTest::newRow("relay without servers") << QList<CallIceServer>{} << VoiceCallIceMode::relay << QStringList{}
                                               << QStringLiteral("relay_unavailable");
        QTest::newRow("secure relay with turn only")
            << QList<CallIceServer>{server(QStringLiteral("turn:t"))} << VoiceCallIceMode::secureRelay << QStringList{}
            << QStringLiteral("secure_relay_unavailable");
    }

    // One body covers both outcomes. A returned list must match urls, and a thrown setup error
    // must match error.
    void filtersServersByMode()
    {
        QFETCH(QList<CallIceServer>, servers);
        QFETCH(VoiceCallIceMode, mode);
        QFETCH(QStringList, urls);
        QFETCH(QString, error);
        try {
            QCOMPARE(urlsOf(VoiceCallIcePolicy::iceServersForMode(servers, mode)), urls);
            // Without this, a row that expects an exception would pass when the filter simply
            // returned an empty list, because its urls column is empty as well.
            QVERIFY(error.isEmpty());
        } catch (const VoiceCallSetupException &e) {
            QCOMPARE(e.message(), error);
            // Both relay errors carry the same code, so only the message says which kind of server
            // was lacking.
            QCOMPARE(e.code(), VoiceCallErrorCode::connectionFailed);
        }
    }

    // A null string stands for the variable being unset, which yields the built-in server. Blanks
    // around a value are cut off, and "None" gives an empty list instead of the default.
    void aCallWithoutServersUsesTheConfiguredStunServer_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("unset: the built-in one")
            << QString() << QStringList{QString(ServerDefaults::builtInStunServerUrl)};
        QTest::newRow("another") << " stun:127.0.0.1:3478 " << QStringList{QStringLiteral("stun:127.0.0.1:3478")};
        QTest::newRow("none") << "None" << QStringList{};
    }

    void aCallWithoutServersUsesTheConfiguredStunServer()
    {
        QFETCH(QString, environment);
        QFETCH(QStringList, urls);
        const ScopedEnv stun("TALVO_STUN_URL", ScopedEnv::valueOf(environment));
        // The environment is cached once read, so the reset has to come after the variable is set
        // and before the policy is asked. Otherwise a row could see the value of the row before
        // it.
        ServerDefaults::resetCachedEnvironmentForTesting();
        // An empty server list leads to the STUN default only in normal mode; the table above
        // shows that relay mode rejects the same empty list.
        QCOMPARE(urlsOf(VoiceCallIcePolicy::iceServersForMode({}, VoiceCallIceMode::normal)), urls);
    }

    // The entry is compared as a whole map, so an unexpected key fails the test just as a missing
    // one does. The single URL stays a plain string and is not wrapped in a list.
    void mapsOneServerToAnEntry()
    {
        const RtcIceServer withCredentials = CallIceServerMapping::toRtcIceServer(server(QStringLiteral("turn:t")));
        QCOMPARE(withCredentials.toMap(),
                 (QVariantMap{{QStringLiteral("urls"), QStringLiteral("turn:t")},
                              {QStringLiteral("username"), QStringLiteral("user")},
                              {QStringLiteral("credential"), QStringLiteral("secret")}}));
        // An empty user name and an unset password are treated differently: the first is still
        // written, with an empty value, while the second leaves its key out.
        const RtcIceServer emptyName =
            CallIceServerMapping::toRtcIceServer({QStringLiteral("stun:s"), QString(), std::nullopt});
        QCOMPARE(
            emptyName.toMap(),
            (QVariantMap{{QStringLiteral("urls"), QStringLiteral("stun:s")}, {QStringLiteral("username"), QString()}}));
    }

    // Here requested is the mode to go to and current the mode in force. Asking for a relay mode
    // sets the relay-only policy in every row but the last, where the call already runs in relay
    // mode and moves on to secureRelay.
    void asksForTheRelayPolicyInRelayModesButTheSecondStep_data()
    {
        QTest::addColumn<VoiceCallIceMode>("requested");
        QTest::addColumn<VoiceCallIceMode>("current");
        QTest::addColumn<bool>("relayPolicy");
        QTest::newRow("set-up in normal") << VoiceCallIceMode::normal << VoiceCallIceMode::normal << false;
        QTest::newRow("set-up forced relay") << VoiceCallIceMode::relay << VoiceCallIceMode::relay << true;
        QTest::newRow("set-up forced turns") << VoiceCallIceMode::secureRelay << VoiceCallIceMode::secureRelay << true;
        QTest::newRow("first fallback step") << VoiceCallIceMode::relay << VoiceCallIceMode::normal << true;
        QTest::newRow("second fallback step") << VoiceCallIceMode::secureRelay << VoiceCallIceMode::relay << false;
    }

    void asksForTheRelayPolicyInRelayModesButTheSecondStep()
    {
        QFETCH(VoiceCallIceMode, requested);
        QFETCH(VoiceCallIceMode, current);
        QFETCH(bool, relayPolicy);
        // With one turn and one turns URL, each mode in the table finds a server that fits it, so
        // the result depends on the modes alone.
        const QList<CallIceServer> servers{server(QStringLiteral("turn:t")), server(QStringLiteral("turns:t"))};
        const RtcConfiguration configuration = VoiceCallIcePolicy::configurationFor(servers, requested, current);
        QCOMPARE(configuration.iceTransportPolicy == RtcIceTransportPolicy::relay, relayPolicy);
        // The map names the policy only when it is relay; otherwise the key is absent instead of
        // carrying a default.
        QCOMPARE(configuration.toMap().contains(QStringLiteral("iceTransportPolicy")), relayPolicy);
    }

    // The order is normal, relay, secureRelay, then nothing. A step is offered only if some server
    // fits the next mode: with just a turn URL there is no way on from relay, and with just a stun
    // URL none from normal.
    void stepsThroughTheModes()
    {
        const QList<CallIceServer> both{server(QStringLiteral("turn:t")), server(QStringLiteral("turns:t"))};
        QCOMPARE(VoiceCallIcePolicy::nextRecoveryMode(both, VoiceCallIceMode::normal),
                 std::optional(VoiceCallIceMode::relay));
        QCOMPARE(VoiceCallIcePolicy::nextRecoveryMode(both, VoiceCallIceMode::relay),
                 std::optional(VoiceCallIceMode::secureRelay));
        QCOMPARE(VoiceCallIcePolicy::nextRecoveryMode(both, VoiceCallIceMode::secureRelay), std::nullopt);
        QCOMPARE(VoiceCallIcePolicy::nextRecoveryMode({server(QStringLiteral("turn:t"))}, VoiceCallIceMode::relay),
                 std::nullopt);
        QCOMPARE(VoiceCallIcePolicy::nextRecoveryMode({server(QStringLiteral("stun:s"))}, VoiceCallIceMode::normal),
                 std::nullopt);
        // The candidate type is matched without regard to case, hence the upper-case "TYP RELAY"
        // here. The second line differs in its type, host, and must be refused.
        QVERIFY(VoiceCallIcePolicy::isRelayCandidate(
            QStringLiteral("candidate:7 1 UDP 505414655 127.0.0.1 45066 TYP RELAY raddr 1.2.3.4")));
        QVERIFY(!VoiceCallIcePolicy::isRelayCandidate(
            QStringLiteral("candidate:1 1 UDP 2015364095 127.0.0.1 60356 typ host")));
    }

    // Each value is read in three ways, as text, flag and number, and each reading has its own
    // fallback: no text, false and 0. The rows show where the three disagree about the same value.
    void readsStatValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<double>("number");
        QTest::newRow("text one with blanks") << QVariant(QStringLiteral(" 1 ")) << QStringLiteral("1") << true << 1.0;
        // The text loses its blank but keeps its case, the flag ignores case, and the number is 0
        // because the word is not numeric.
        QTest::newRow("text true") << QVariant(QStringLiteral(" TRUE")) << QStringLiteral("TRUE") << true << 0.0;
        // The word null sent as text counts as absent, just like blank text or an invalid
        // QVariant.
        QTest::newRow("text null") << QVariant(QStringLiteral("null")) << QString() << false << 0.0;
        QTest::newRow("empty text") << QVariant(QStringLiteral("  ")) << QString() << false << 0.0;
        QTest::newRow("absent") << QVariant() << QString() << false << 0.0;
        QTest::newRow("number") << QVariant(qint64(42)) << QStringLiteral("42") << true << 42.0;
        QTest::newRow("zero") << QVariant(0) << QStringLiteral("0") << false << 0.0;
        // A real boolean is not turned into a number: true reads as 0, although the number 42
        // above does read as a true flag.
        QTest::newRow("boolean") << QVariant(true) << QStringLiteral("true") << true << 0.0;
        // Numeric text does not become a true flag merely by being non-zero: "2.5" reads as false,
        // while " 1 " in the first row reads as true.
        QTest::newRow("real text") << QVariant(QStringLiteral("2.5")) << QStringLiteral("2.5") << false << 2.5;
    }

    void readsStatValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(bool, flag);
        QFETCH(double, number);
        // An unset text and an empty one both end up as an empty string here, so the table cannot
        // tell them apart.
        QCOMPARE(VoiceCallStats::readString(value).value_or(QString()), text);
        QCOMPARE(VoiceCallStats::readBool(value), flag);
        QCOMPARE(VoiceCallStats::readNumber(value), number);
    }

    // Flow needs two things at once: remote media, and a byte or packet count above zero in a
    // report of a fitting type. The same inbound report therefore passes with remote media and
    // fails without it.
    void confirmsMediaFlow_data()
    {
        QTest::addColumn<QList<RtcStatsReport>>("reports");
        QTest::addColumn<bool>("remoteMedia");
        QTest::addColumn<bool>("flows");
        const auto inbound =
            stat(QStringLiteral("in"), QStringLiteral("inbound-rtp"), {{QStringLiteral("bytesReceived"), 120}});
        QTest::newRow("inbound bytes") << QList{inbound} << true << true;
        QTest::newRow("without remote media") << QList{inbound} << false << false;
        QTest::newRow("no reports") << QList<RtcStatsReport>{} << true << false;
        // Counts may arrive as text, even with blanks around them; " 5 " is read as 5 and so
        // confirms flow.
        QTest::newRow("transport bytes sent as text") << QList{stat(
            QStringLiteral("t"), QStringLiteral("transport"), {{QStringLiteral("bytesSent"), QStringLiteral(" 5 ")}})}
                                                      << true << true;
        QTest::newRow("outbound packets")
            << QList{stat(QStringLiteral("o"), QStringLiteral("outbound-rtp"), {{QStringLiteral("packetsSent"), 3}})}
            << true << true;
        // A count of 0 and a count sent as the text null both mean that nothing has moved yet, so
        // two reports of fitting types still confirm nothing.
        QTest::newRow("zero counts") << QList{stat(QStringLiteral("in"), QStringLiteral("inbound-rtp"),
                                                   {{QStringLiteral("bytesReceived"), 0}}),
                                              stat(QStringLiteral("t"), QStringLiteral("transport"),
                                                   {{QStringLiteral("bytesReceived"), QStringLiteral("null")}})}
                                     << true << false;
        // The key alone is not enough: bytesReceived is 9 here, but a codec report says nothing
        // about traffic.
        QTest::newRow("bytes on another type")
            << QList{stat(QStringLiteral("c"), QStringLiteral("codec"), {{QStringLiteral("bytesReceived"), 9}})} << true
            << false;
    }

    void confirmsMediaFlow()
    {
        QFETCH(QList<RtcStatsReport>, reports);
        QFETCH(bool, remoteMedia);
        QFETCH(bool, flows);
        // The last argument is false for every row, so the reports and the remote media flag alone
        // decide the result.
        QCOMPARE(VoiceCallStats::hasConfirmedMediaFlow(reports, remoteMedia, false), flows);
    }

    // Reports refer to each other by id. In the first row transport T names pair P, P names
    // candidates L and R, and their types and protocols make up "relay -> host, protocol=udp,
    // relay=udp".
    void findsTheRoute_data()
    {
        QTest::addColumn<QList<RtcStatsReport>>("reports");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("pairId");
        const auto local = stat(QStringLiteral("L"), QStringLiteral("local-candidate"),
                                {{QStringLiteral("candidateType"), QStringLiteral("relay")},
                                 {QStringLiteral("relayProtocol"), QStringLiteral("udp")}});
        // The local candidate above has no protocol entry, so the protocol=udp in the expected
        // summaries can only come from this remote one.
        const auto remote = stat(QStringLiteral("R"), QStringLiteral("remote-candidate"),
                                 {{QStringLiteral("candidateType"), QStringLiteral("host")},
                                  {QStringLiteral("protocol"), QStringLiteral("udp")}});
        const QVariantMap ends{{QStringLiteral("localCandidateId"), QStringLiteral("L")},
                               {QStringLiteral("remoteCandidateId"), QStringLiteral("R")}};
        const auto plainPair = stat(QStringLiteral("P"), QStringLiteral("candidate-pair"), ends);
        QVariantMap selected = ends;
        // This flag is sent as text while nominated below is a real boolean; either form has to be
        // understood.
        selected.insert(QStringLiteral("selected"), QStringLiteral("true"));
        QVariantMap nominated = ends;
        nominated.insert(QStringLiteral("nominated"), true);
        nominated.insert(QStringLiteral("state"), QStringLiteral("succeeded"));
        // Nominated but without a state, to show that nomination by itself does not make a pair
        // the route in use.
        QVariantMap nominatedOnly = ends;
        nominatedOnly.insert(QStringLiteral("nominated"), true);

        // The plain pair is marked neither selected nor nominated, so only the transport's
        // reference can lead to it.
        QTest::newRow("the transport's selected pair")
            << QList{stat(QStringLiteral("T"), QStringLiteral("transport"),
                          {{QStringLiteral("selectedCandidatePairId"), QStringLiteral("P")}}),
                     plainPair, local, remote}
            << QStringLiteral("relay -> host, protocol=udp, relay=udp") << QStringLiteral("P");
        QTest::newRow("a pair marked selected")
            << QList{stat(QStringLiteral("S"), QStringLiteral("candidate-pair"), selected), local, remote}
            << QStringLiteral("relay -> host, protocol=udp, relay=udp") << QStringLiteral("S");
        QTest::newRow("nominated and succeeded")
            << QList{stat(QStringLiteral("N"), QStringLiteral("candidate-pair"), nominated), local, remote}
            << QStringLiteral("relay -> host, protocol=udp, relay=udp") << QStringLiteral("N");
        QTest::newRow("nominated without success")
            << QList{stat(QStringLiteral("N"), QStringLiteral("candidate-pair"), nominatedOnly), local, remote}
            << QString() << QString();
        // The named pair does not exist. The unmarked pair that is present must not be taken in
        // its place, so there is no route at all.
        QTest::newRow("transport names a missing pair")
            << QList{stat(QStringLiteral("T"), QStringLiteral("transport"),
                          {{QStringLiteral("selectedCandidatePairId"), QStringLiteral("gone")}}),
                     plainPair}
            << QString() << QString();
        // A selected pair still counts as a route when its candidates are not reported: the pair
        // id is kept and both ends stay unknown.
        QTest::newRow("pair without its candidates")
            << QList{stat(QStringLiteral("S"), QStringLiteral("candidate-pair"), selected)} << QStringLiteral("? -> ?")
            << QStringLiteral("S");
    }

    void findsTheRoute()
    {
        QFETCH(QList<RtcStatsReport>, reports);
        QFETCH(QString, summary);
        QFETCH(QString, pairId);
        const auto route = VoiceCallStats::extractRoute(reports);
        // No route compares as an empty summary, and a route with unknown ends as "? -> ?", so the
        // table keeps these two cases apart.
        QCOMPARE(route ? route->summary() : QString(), summary);
        QCOMPARE(route ? route->pairId.value_or(QString()) : QString(), pairId);
    }

    // When statistics name no pair, a relay mode still allows a conclusion, as both ends can be
    // taken to be relays. The made-up pair ids differ between the two methods, so a reader of the
    // result can see where a route came from. In secureRelay mode the route also gets tcp and tls.
    void infersRelayRoutesOnlyInRelayModes()
    {
        const auto secure = VoiceCallStats::inferRouteFromRemoteMedia(VoiceCallIceMode::secureRelay, true, true, false);
        QVERIFY(secure);
        QCOMPARE(secure->pairId, std::optional(QStringLiteral("remote-media-secureRelay")));
        QCOMPARE(secure->summary(), QStringLiteral("relay -> relay, protocol=tcp, relay=tls"));
        const auto flowing = VoiceCallStats::inferRouteFromMediaFlow(VoiceCallIceMode::relay, true);
        QCOMPARE(flowing->pairId, std::optional(QStringLiteral("inferred-relay")));
        QCOMPARE(flowing->summary(), QStringLiteral("relay -> relay"));
        QVERIFY(!VoiceCallStats::inferRouteFromMediaFlow(VoiceCallIceMode::normal, true));
        QVERIFY(!VoiceCallStats::inferRouteFromMediaFlow(VoiceCallIceMode::relay, false));
        // The first flag is required even when both others are set. With that flag alone, as in
        // the next line, there is no route either.
        QVERIFY(!VoiceCallStats::inferRouteFromRemoteMedia(VoiceCallIceMode::relay, false, true, true));
        QVERIFY(!VoiceCallStats::inferRouteFromRemoteMedia(VoiceCallIceMode::relay, true, false, false));
    }

    // The columns are the thrown error, whether it is a video call, whether diagnostics are on,
    // and the code and text expected. For errors from the RTC layer the wording decides: a refusal
    // or a missing device is recognised by its text, and the call type settles which device is
    // blamed.
    void classifiesSetupFailures_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("diagnostics");
        QTest::addColumn<VoiceCallErrorCode>("code");
        QTest::addColumn<QString>("text");
        // The error is wrapped in an exception_ptr because the classifier takes it in that form
        // and has to find out the type itself.
        const auto rtc = [](const char *text) {
            return std::make_exception_ptr(RtcException(QString::fromLatin1(text)));
        };
        QTest::newRow("camera refused, video call")
            << rtc("camera (video) permission denied: no access") << true << false
            << VoiceCallErrorCode::cameraPermissionDenied << QStringLiteral("camera_permission_denied");
        QTest::newRow("camera refused, with diagnostics")
            << rtc("camera (video) permission denied: no access") << true << true
            << VoiceCallErrorCode::cameraPermissionDenied
            << QStringLiteral("camera_permission_denied | raw=camera (video) permission denied: no access");
        QTest::newRow("microphone refused, video call")
            << rtc("microphone (audio) permission denied") << true << false
            << VoiceCallErrorCode::microphonePermissionDenied << QStringLiteral("microphone_permission_denied");
        // A voice call asks for the microphone only, so a refusal that names no device is still
        // put down to it. In the video call of the next row the same lack of a name leaves the
        // device open.
        QTest::newRow("any refusal, voice call")
            << rtc("NotAllowedError") << false << false << VoiceCallErrorCode::microphonePermissionDenied
            << QStringLiteral("microphone_permission_denied");
        QTest::newRow("unnamed refusal, video call")
            << rtc("denied by system") << true << false << VoiceCallErrorCode::mediaPermissionDenied
            << QStringLiteral("media_permission_denied");
        // The text names the camera but speaks of a missing device, not a refusal, so it must not
        // end up as a permission error.
        QTest::newRow("missing device") << rtc("camera (video) device not found") << true << false
                                        << VoiceCallErrorCode::mediaDeviceUnavailable
                                        << QStringLiteral("media_device_unavailable");
        QTest::newRow("malformed data") << std::make_exception_ptr(
            FormatException(QStringLiteral("Malformed session description")))
                                        << false << false << VoiceCallErrorCode::connectionFailed
                                        << QStringLiteral("connection_error_during_call_setup");
        // The raw text is added after " | raw=" only when diagnostics are on. In the row above the
        // same error gives the general message alone.
        QTest::newRow("malformed data, with diagnostics")
            << std::make_exception_ptr(FormatException(QStringLiteral("Malformed session description"))) << false
            << true << VoiceCallErrorCode::connectionFailed
            << QStringLiteral("connection_error_during_call_setup | raw=Malformed session description");
        // An error the engine raised itself passes through unchanged, and no raw part is added
        // even though diagnostics are on.
        QTest::newRow("engine error stays")
            << std::make_exception_ptr(VoiceCallSetupException::relayUnavailable()) << false << true
            << VoiceCallErrorCode::connectionFailed << QStringLiteral("relay_unavailable");
        // An unknown error keeps its own text as the message, so there is nothing further to add
        // as raw text.
        QTest::newRow("anything else keeps its text")
            << std::make_exception_ptr(StateError(QStringLiteral("broken"))) << false << true
            << VoiceCallErrorCode::connectionFailed << QStringLiteral("Bad state: broken");
    }

    void classifiesSetupFailures()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, video);
        QFETCH(bool, diagnostics);
        QFETCH(VoiceCallErrorCode, code);
        QFETCH(QString, text);
        // Both the normalized error and the original are needed: the first supplies the message
        // and the second the raw text behind it.
        const auto normalized = VoiceCallErrors::normalizeSetupError(error, video);
        QCOMPARE(normalized.code(), code);
        QCOMPARE(VoiceCallErrors::diagnosticErrorText(normalized, error, diagnostics), text);
    }

    void classifiesFailuresOfRemoteSignals()
    {
        // The same kind of error gets another message than during set-up: it ends in during_call,
        // not during_call_setup.
        const auto malformed = std::make_exception_ptr(FormatException(QStringLiteral("Malformed ICE candidate")));
        QCOMPARE(VoiceCallErrors::normalizeRuntimeError(malformed).message(),
                 QStringLiteral("connection_error_during_call"));
        // The permission words mean nothing once the call runs.
        const auto other = std::make_exception_ptr(RtcException(QStringLiteral("permission denied")));
        QCOMPARE(VoiceCallErrors::normalizeRuntimeError(other).message(), QStringLiteral("permission denied"));
    }

    // The queue holds 32 signals, and each case pushes 33. To make room the oldest candidate goes
    // first, even if an older offer is waiting, because losing the offer would cost more than
    // losing one candidate; only when there are no candidates does the oldest signal of another
    // type go.
    void queuesEarlySignals_data()
    {
        QTest::addColumn<QList<CallSignalEvent>>("pushed");
        QTest::addColumn<QStringList>("kept");
        QList<CallSignalEvent> offerThenCandidates{
            signalOf(QStringLiteral("c"), CallSignalType::offer, QStringLiteral("offer"))};
        QStringList keptOfferThenCandidates{QStringLiteral("offer")};
        for (int i = 0; i < 32; ++i) {
            offerThenCandidates.append(
                signalOf(QStringLiteral("c"), CallSignalType::iceCandidate, QStringLiteral("cand%1").arg(i)));
            // Leaves out cand0: the offer and 32 candidates make 33, so the offer and cand1 to
            // cand31 remain, 32 in all.
            if (i > 0) {
                keptOfferThenCandidates.append(QStringLiteral("cand%1").arg(i));
            }
        }
        QTest::newRow("33rd drops the oldest candidate, not the offer")
            << offerThenCandidates << keptOfferThenCandidates;

        QList<CallSignalEvent> onlyCandidates;
        QStringList keptCandidates;
        for (int i = 0; i < 33; ++i) {
            onlyCandidates.append(
                signalOf(QStringLiteral("c"), CallSignalType::iceCandidate, QStringLiteral("cand%1").arg(i)));
            if (i > 0) {
                keptCandidates.append(QStringLiteral("cand%1").arg(i));
            }
        }
        QTest::newRow("33rd candidate drops the oldest") << onlyCandidates << keptCandidates;

        // Offers only, so the fallback applies: offer0 is dropped and offer1 to offer32 stay.
        QList<CallSignalEvent> onlyDescriptions;
        QStringList keptDescriptions;
        for (int i = 0; i < 33; ++i) {
            onlyDescriptions.append(
                signalOf(QStringLiteral("c"), CallSignalType::offer, QStringLiteral("offer%1").arg(i)));
            if (i > 0) {
                keptDescriptions.append(QStringLiteral("offer%1").arg(i));
            }
        }
        QTest::newRow("without candidates the oldest goes") << onlyDescriptions << keptDescriptions;
    }

    void queuesEarlySignals()
    {
        QFETCH(QList<CallSignalEvent>, pushed);
        QFETCH(QStringList, kept);
        RemoteSignalQueue queue;
        for (const auto &signal : pushed) {
            queue.push(signal);
        }
        // The whole list is compared, so the signals that stay must also keep the order in which
        // they were pushed.
        QCOMPARE(textsOf(queue.signals()), kept);
    }

    // Taking a call's signals removes them from the queue and leaves those of other calls in
    // place. The signals come out in the order they were pushed, even with one of another call
    // between them.
    void takesOneCallsSignalsAndDropsOthers()
    {
        RemoteSignalQueue queue;
        queue.push(signalOf(QStringLiteral("a"), CallSignalType::offer, QStringLiteral("a1")));
        queue.push(signalOf(QStringLiteral("b"), CallSignalType::offer, QStringLiteral("b1")));
        queue.push(signalOf(QStringLiteral("a"), CallSignalType::iceCandidate, QStringLiteral("a2")));
        QCOMPARE(textsOf(queue.takeFor(QStringLiteral("a"))),
                 (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
        // Signals put back go to the front: a2 now stands before b1, although b1 had been waiting
        // in the queue all the time. That way a signal that could not be used yet stays ahead of
        // later ones.
        queue.putBack({signalOf(QStringLiteral("a"), CallSignalType::iceCandidate, QStringLiteral("a2"))});
        QCOMPARE(textsOf(queue.signals()), (QStringList{QStringLiteral("a2"), QStringLiteral("b1")}));
        queue.dropAllBut(QStringLiteral("b"));
        QCOMPARE(textsOf(queue.signals()), QStringList{QStringLiteral("b1")});
    }

    void eventLogKeepsTheNewest200()
    {
        // Nothing moves the fake clock during the test, so each entry carries the same time and
        // can be compared with it exactly.
        ScopedFakeClock fake;
        VoiceCallDiagnosticLog log;
        // Records e0 to e200, one more than the log keeps, so only e0 falls out and the first
        // entry left is e1.
        for (int i = 0; i < 201; ++i) {
            log.record(QStringLiteral("e%1").arg(i), {{QStringLiteral("i"), i}});
        }
        QCOMPARE(log.entries().size(), 200);
        QCOMPARE(log.entries().first().type, QStringLiteral("e1"));
        QCOMPARE(log.entries().last().type, QStringLiteral("e200"));
        const QJsonObject entry = QJsonDocument::fromJson(log.entries().first().toJson().toCompactJson()).object();
        // The trailing Z marks the time as UTC. The next check parses the text back, which also
        // proves that no milliseconds were lost.
        QVERIFY(entry.value(QStringLiteral("timestamp")).toString().endsWith(QLatin1Char('Z')));
        QCOMPARE(QDateTime::fromString(entry.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs),
                 fake.clock.now());
        // Order is checked on the text itself, since the parsed object above no longer knows it.
        QCOMPARE(keysInOrder(log.entries().first().toJson().toCompactJson()),
                 (QStringList{QStringLiteral("timestamp"), QStringLiteral("type"), QStringLiteral("data")}));
    }

    // Fills only some of the fields and leaves the rest at their defaults, to show that the report
    // writes every key either way.
    void reportKeepsItsKeyOrder()
    {
        VoiceCallDiagnostics report;
        report.callId = QStringLiteral("call-1");
        report.mediaType = 2;
        report.iceMode = QStringLiteral("relay");
        report.currentSnapshot = VoiceCallTransportSnapshot{
            QStringLiteral("call-1"),
            VoiceCallTransportState::connected,
            true,
            true,
            true,
            true,
            Route{QStringLiteral("P"), QStringLiteral("relay"), QStringLiteral("host"), {}, {}, {}},
            {},
            {}};
        report.localTracks = {{QStringLiteral("audio-1"), QStringLiteral("audio"), true}};
        report.stats = {stat(QStringLiteral("in"), QStringLiteral("inbound-rtp"),
                             {{QStringLiteral("bytesReceived"), quint64(5)}, {QStringLiteral("x"), QVariant()}})};
        const QByteArray json = report.toJson().toCompactJson();
        // All eleven top-level keys are expected, including remoteTracks and events, which were
        // never filled. Keys inside the snapshot or the statistics do not show up, as
        // keysInOrder() looks at depth 1 only.
        QCOMPARE(keysInOrder(json),
                 (QStringList{QStringLiteral("callId"), QStringLiteral("mediaType"), QStringLiteral("iceMode"),
                              QStringLiteral("controlsIceRecovery"), QStringLiteral("iceModeForced"),
                              QStringLiteral("remoteDescriptionApplied"), QStringLiteral("currentSnapshot"),
                              QStringLiteral("localTracks"), QStringLiteral("remoteTracks"), QStringLiteral("events"),
                              QStringLiteral("stats")}));
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        const QJsonObject snapshot = object.value(QStringLiteral("currentSnapshot")).toObject();
        QCOMPARE(snapshot.value(QStringLiteral("state")).toString(), QStringLiteral("connected"));
        // This also proves that the key is there: for a missing key value() returns an undefined
        // value, and isNull() is false for that.
        QVERIFY(snapshot.value(QStringLiteral("errorCode")).isNull());
        QVERIFY(snapshot.value(QStringLiteral("errorText")).isNull());
        QCOMPARE(snapshot.value(QStringLiteral("iceRoute")).toObject().value(QStringLiteral("summary")).toString(),
                 QStringLiteral("relay -> host"));
        const QJsonObject stats = object.value(QStringLiteral("stats")).toArray().first().toObject();
        // The quint64 has to be written as a JSON number, because toInt() would return 0 for a
        // string.
        QCOMPARE(stats.value(QStringLiteral("values")).toObject().value(QStringLiteral("bytesReceived")).toInt(), 5);
        // An invalid QVariant is written as null and its key is kept, so a reader can tell an
        // empty value from one that was never reported.
        QVERIFY(stats.value(QStringLiteral("values")).toObject().value(QStringLiteral("x")).isNull());
        QCOMPARE(object.value(QStringLiteral("localTracks"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("kind"))
                     .toString(),
                 QStringLiteral("audio"));
    }

    void buildsTheCaptureConstraints()
    {
        const QVariantMap voice = VoiceCallService::buildUserMediaConstraints(false).toMap();
        // Video is switched off by an explicit false. If the key were missing, value() would
        // return an invalid QVariant and the comparison would fail.
        QCOMPARE(voice.value(QStringLiteral("video")), QVariant(false));
        // Comparing the whole map pins the set of audio options, so adding or removing one means
        // changing this list as well.
        QCOMPARE(voice.value(QStringLiteral("audio")).toMap(),
                 (QVariantMap{{QStringLiteral("deviceId"), QStringLiteral("default")},
                              {QStringLiteral("echoCancellation"), true},
                              {QStringLiteral("noiseSuppression"), true},
                              {QStringLiteral("autoGainControl"), true}}));
        const QVariantMap video =
            VoiceCallService::buildUserMediaConstraints(true).toMap().value(QStringLiteral("video")).toMap();
        QCOMPARE(video.value(QStringLiteral("facingMode")).toString(), QStringLiteral("user"));
        // Width and height are only ideals, so a camera that cannot deliver 1280 by 720 may still
        // be used with another size.
        QCOMPARE(video.value(QStringLiteral("width")).toMap().value(QStringLiteral("ideal")).toInt(), 1280);
        QCOMPARE(video.value(QStringLiteral("height")).toMap().value(QStringLiteral("ideal")).toInt(), 720);
        // The frame rate has an upper bound besides its ideal: 15 is what is wished for, 24 the
        // most that is accepted.
        QCOMPARE(video.value(QStringLiteral("frameRate")).toMap(),
                 (QVariantMap{{QStringLiteral("ideal"), 15}, {QStringLiteral("max"), 24}}));
    }
};

TALVO_TEST_GUILESS_MAIN(TestVoiceCallParts)
#include "tst_voicecallparts.moc"
