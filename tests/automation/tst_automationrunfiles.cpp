/*
 * Fixes the formats through which runners tell each other and outside readers how far they are.
 * Run values and snapshots are turned into ordered JSON objects, whose exact bytes or key order
 * are compared, and time stamps are checked in both directions. The remaining tests work on real
 * temporary folders: paths and trace lines, reading another role's state, a writer racing a reader
 * thread, and a write that fails and is then repeated.
 */
#include "automation/AutomationRunFolder.h"
#include "automation/AutomationRunValues.h"
#include "automation/AutomationSnapshotJson.h"
#include "automation/AutomationTimestamp.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/FileSystemException.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// Scans compact JSON once, tracking nesting depth and whether it is inside a string, and keeps
// strings that end at depth 1 with a colon right behind them. For {"a":{"b":1},"c":2} it returns a
// and c, because b ends at depth 2. Indented JSON works too only as long as no space stands before
// the colon.
QStringList keysInOrder(const QByteArray &json)
{
    // Top-level keys as the text lists them (QJsonObject sorts its keys).
    QStringList keys;
    int depth = 0;
    bool inString = false;
    // Index of the opening quote of the current string; it has a meaning only while inString is
    // true.
    qsizetype start = -1;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // Skips the escaped character, so that an escaped quote doesn't end the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                // A string value is followed by a comma or a closing bracket, so the colon is what
                // marks a key. The bounds check covers a string at the very end of the input.
                if (depth == 1 && i + 1 < json.size() && json[i + 1] == ':') {
                    // Cuts out the text between the quotes: for "uin" with quotes at 1 and 5 this
                    // is mid(2, 3). Escapes are not decoded, which suffices for plain key names.
                    keys.append(QString::fromUtf8(json.mid(start + 1, i - start - 1)));
                }
            }
            // Leaves before the bracket checks, so brackets inside a string don't change the
            // depth.
            continue;
        }
        if (c == '"') {
            inString = true;
            start = i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

// The fixed values here reappear in the expected JSON of callSnapshot_data, so the two have to be
// changed together. Only the servers and the route vary between rows.
ActiveCallSession callWith(QList<CallIceServer> servers, std::optional<VoiceCallIceRouteSnapshot> route)
{
    ActiveCallSession call;
    call.callId = QStringLiteral("call-1");
    call.conversationId = 42;
    call.peerUin = QStringLiteral("100002");
    call.state = ActiveCallState::active;
    call.transportState = VoiceCallTransportState::connected;
    call.hasRemoteAudio = true;
    call.iceServers = std::move(servers);
    call.iceRoute = std::move(route);
    return call;
}

} // namespace

// The run folder's files: state, report and trace, their JSON and time stamps, and atomic writes.
class TestAutomationRunFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fraction has three digits when the microseconds below the millisecond are zero, and six
    // otherwise: 123'000 gives .123 and 123'456 gives .123456. Leading zeros are kept, so 7
    // microseconds give .000007.
    void timestamps_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("milliseconds only") << qint64(1'700'000'000'123'000) << "2023-11-14T22:13:20.123Z";
        QTest::newRow("with microseconds") << qint64(1'700'000'000'123'456) << "2023-11-14T22:13:20.123456Z";
        QTest::newRow("zero milliseconds") << qint64(1'700'000'000'000'007) << "2023-11-14T22:13:20.000007Z";
    }

    void timestamps()
    {
        QFETCH(qint64, micros);
        QTEST(AutomationTimestamp::format(micros), "text");
        // Reading back yields whole milliseconds, so the microseconds are lost: a fraction of
        // 123'456 microseconds comes back as 123 ms.
        QCOMPARE(AutomationTimestamp::parseMs(AutomationTimestamp::format(micros)),
                 std::optional<qint64>(micros / 1000));
    }

    void stateKeysInOrder()
    {
        // The values are assigned out of order on purpose: the error is set first but has to come
        // near the end. The document decides the order, and a value that was not set gets no key.
        AutomationRunValues values;
        values.error = QStringLiteral("boom");
        values.uin = QStringLiteral("100001");
        values.conversationId = 42;
        values.relayVerified = true;
        values.screenWidth = 1280;
        values.deviceId = QStringLiteral("d1");
        AutomationHeldSnapshots held;
        // A held snapshot of an absent call is still a snapshot, so the lastCall key has to
        // appear.
        held.lastCall = AutomationSnapshotJson::call(std::nullopt);
        const QByteArray json =
            AutomationRunDocuments::state(QStringLiteral("liveTurnCall"), QStringLiteral("caller"),
                                          QStringLiteral("ready"), QStringLiteral("T"), 77, values, held)
                .toCompactJson();
        QCOMPARE(keysInOrder(json),
                 (QStringList{"scenario", "role", "phase", "timestamp", "pid", "uin", "deviceId", "conversationId",
                              "relayVerified", "screenWidth", "error", "lastCall"}));
        // Parsed again to check the types: ids of conversations and processes are numbers, while a
        // UIN is written as text.
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QVERIFY(object.value(QLatin1String("pid")).isDouble());
        QVERIFY(object.value(QLatin1String("conversationId")).isDouble());
        QVERIFY(object.value(QLatin1String("uin")).isString());
        QVERIFY(object.value(QLatin1String("relayVerified")).isBool());
    }

    void reportKeysInOrder()
    {
        AutomationRunValues values;
        values.fileTransferFileName = QStringLiteral("f.txt");
        // A report has no place for the device id, so this value must be dropped even though it is
        // set.
        values.deviceId = QStringLiteral("never in a report");
        values.peerUin = QStringLiteral("100002");
        values.participantCount = 6;
        const QByteArray json = AutomationRunDocuments::report(QStringLiteral("groupCallCap"), QStringLiteral("alpha"),
                                                               false, QStringLiteral("T"), values, {})
                                    .toCompactJson();
        // A report has success where a state has phase, and it carries no pid. As in the state,
        // the key order doesn't follow the order of assignment.
        QCOMPARE(keysInOrder(json),
                 (QStringList{"scenario", "role", "success", "timestamp", "peerUin", "participantCount",
                              "fileTransferFileName"}));
    }

    void prettyAndCompactJson()
    {
        OrderedJsonObject inner;
        OrderedJsonObject object;
        object.insert(u"b", 1)
            .insert(u"a", QJsonArray{})
            .insert(u"c", inner)
            .insert(u"d", QJsonArray{QStringLiteral("x")});
        // b stays before a, which shows insertion order rather than sorting. Empty arrays and
        // objects remain on one line even when indented, and there is no newline at the end.
        QCOMPARE(object.toIndentedJson(2),
                 QByteArray("{\n  \"b\": 1,\n  \"a\": [],\n  \"c\": {},\n  \"d\": [\n    \"x\"\n  ]\n}"));
        QCOMPARE(object.toCompactJson(), QByteArray(R"({"b":1,"a":[],"c":{},"d":["x"]})"));
    }

    void callSnapshot_data()
    {
        QTest::addColumn<QList<CallIceServer>>("servers");
        QTest::addColumn<bool>("withRoute");
        QTest::addColumn<QByteArray>("json");
        // The scheme is the lower-cased text before the first colon. The first entry gives turn;
        // the second has no colon and the third has nothing before it, so those two are kept
        // whole.
        const QList<CallIceServer> servers{{QStringLiteral("TURN:127.0.0.1:3478"), {}, {}},
                                           {QStringLiteral("stun"), {}, {}},
                                           {QStringLiteral(":x"), {}, {}}};
        // Unlike unset run values, missing parts of a call are written as null. Without a route,
        // iceRouteRelay is null too, not false, so that unknown differs from not relayed.
        QTest::newRow("no route")
            << servers << false
            << QByteArray(
                   R"({"present":true,"callId":"call-1","conversationId":42,"peerUin":"100002","state":"active",)"
                   R"("transportState":"connected","hasRemoteAudio":true,"errorCode":null,"errorText":null,)"
                   R"("iceServerCount":3,"iceServerSchemes":["turn","stun",":x"],"iceRoute":null,"iceRouteRelay":null})");
        // Only the local candidate is a relay here, and that is enough for iceRouteRelay to be
        // true.
        QTest::newRow("a relay route")
            << QList<CallIceServer>{} << true
            << QByteArray(
                   R"({"present":true,"callId":"call-1","conversationId":42,"peerUin":"100002","state":"active",)"
                   R"("transportState":"connected","hasRemoteAudio":true,"errorCode":null,"errorText":null,)"
                   R"("iceServerCount":0,"iceServerSchemes":[],"iceRoute":"relay -> host, protocol=udp","iceRouteRelay":true})");
    }

    void callSnapshot()
    {
        QFETCH(QList<CallIceServer>, servers);
        QFETCH(bool, withRoute);
        std::optional<VoiceCallIceRouteSnapshot> route;
        if (withRoute) {
            // The optional has to hold a value before its fields can be set through the arrow.
            route = VoiceCallIceRouteSnapshot{};
            route->localCandidateType = QStringLiteral("relay");
            route->remoteCandidateType = QStringLiteral("host");
            route->protocol = QStringLiteral("udp");
        }
        QTEST(AutomationSnapshotJson::call(callWith(servers, route)).toCompactJson(), "json");
    }

    // An absent session is written as a single key, so a reader has to look at present before it
    // expects other fields.
    void absentSnapshots()
    {
        QCOMPARE(AutomationSnapshotJson::call(std::nullopt).toCompactJson(), QByteArray(R"({"present":false})"));
        QCOMPARE(AutomationSnapshotJson::remoteDesktop(std::nullopt).toCompactJson(),
                 QByteArray(R"({"present":false})"));
    }

    // The numeric peer UIN has to come out as text, the unset screen height as null, and the
    // renderer only as a flag that tells whether one exists.
    void remoteDesktopSnapshot()
    {
        RdSessionSnapshot snapshot;
        snapshot.callId = QStringLiteral("rd-1");
        snapshot.peerUin = 100002;
        snapshot.peerName = QStringLiteral("Host");
        snapshot.role = RdRole::viewer;
        snapshot.state = RdSessionState::active;
        snapshot.screenWidth = 1280;
        snapshot.renderer = std::make_shared<VideoRenderer>();
        QCOMPARE(AutomationSnapshotJson::remoteDesktop(snapshot).toCompactJson(),
                 QByteArray(R"({"present":true,"callId":"rd-1","peerUin":"100002","peerName":"Host","role":"viewer",)"
                            R"("state":"active","screenWidth":1280,"screenHeight":null,"hasRenderer":true,)"
                            R"("hasRemoteStream":false,"errorText":null})"));
    }

    // One folder object gives the state and report paths of any role, but the trace path only of
    // its own role.
    void folderLayout()
    {
        QTemporaryDir root;
        const AutomationRunFolder folder(root.path(), QStringLiteral("caller"));
        folder.ensureDirectories();
        QCOMPARE(folder.statePath(QStringLiteral("callee")), root.path() + QStringLiteral("/state/callee.json"));
        QCOMPARE(folder.reportPath(QStringLiteral("caller")), root.path() + QStringLiteral("/reports/caller.json"));
        QCOMPARE(folder.tracePath(), root.path() + QStringLiteral("/caller.trace.log"));
        // A role is one file name, never a way out of the run folder.
        QCOMPARE(folder.statePath(QStringLiteral("../x")), root.path() + QStringLiteral("/state/..%2Fx.json"));
        folder.appendTrace(QStringLiteral("one"));
        folder.appendTrace(QStringLiteral("two"));
        QFile trace(folder.tracePath());
        QVERIFY(trace.open(QIODevice::ReadOnly));
        // Both entries end with a newline, so splitting gives the two lines and an empty third
        // part.
        const QList<QByteArray> lines = trace.readAll().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith('[') && lines[0].endsWith("Z] one"));
        QVERIFY(lines[1].endsWith("Z] two"));
    }

    void readingOtherStates()
    {
        QTemporaryDir root;
        const AutomationRunFolder folder(root.path(), QStringLiteral("caller"));
        // The state directory has to exist first, because opening a QFile for writing doesn't
        // create missing folders.
        folder.ensureDirectories();
        QVERIFY(!folder.readRoleState(QStringLiteral("callee")));
        QFile file(folder.statePath(QStringLiteral("callee")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Broken-off JSON, written directly instead of through writeJsonAtomically, gives the
        // reader something it can't decode.
        file.write("{\"phase\": ");
        // Closing flushes the bytes, so the next read sees the broken text and not an empty file.
        file.close();
        QVERIFY(!folder.readRoleState(QStringLiteral("callee"))); // undecodable counts as not written
        OrderedJsonObject state;
        state.insert(u"phase", QStringLiteral("ready"));
        // The complete document takes the place of the broken one, and the reader recovers without
        // being reset.
        AutomationRunFolder::writeJsonAtomically(folder.statePath(QStringLiteral("callee")), state);
        QCOMPARE(folder.readRoleState(QStringLiteral("callee"))->value(QLatin1String("phase")).toString(),
                 QStringLiteral("ready"));
    }

    // One thread replaces the file 1000 times while another keeps opening and parsing it. Each
    // successful open must yield a whole object, old or new, which is what lets runners poll each
    // other's states without a lock.
    void aReaderNeverSeesAPartialFile()
    {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("state.json"));
        // The flag and the counters are shared between the two threads, hence atomic.
        std::atomic<bool> done = false;
        std::atomic<int> partial = 0;
        std::atomic<int> reads = 0;
        std::thread reader([&] {
            while (!done) {
                QFile file(path);
                // The reader may start before the first write, when there is no file yet. A failed
                // open is tried again and not counted as a partial read.
                if (!file.open(QIODevice::ReadOnly)) {
                    continue;
                }
                ++reads;
                if (!QJsonDocument::fromJson(file.readAll()).isObject()) {
                    ++partial;
                }
            }
        });
        // The padding makes each document several thousand bytes long, so that a write done in
        // place would have a better chance of being caught halfway.
        const QString padding(4000, u'x');
        for (int i = 0; i < 1000; ++i) {
            OrderedJsonObject object;
            object.insert(u"n", i).insert(u"padding", padding);
            AutomationRunFolder::writeJsonAtomically(path, object);
        }
        // The flag has to be set before join, or the reader would loop on and join would not
        // return.
        done = true;
        reader.join();
        // Without a single successful read, the count of zero partial files would prove nothing.
        QVERIFY(reads > 0);
        QCOMPARE(partial.load(), 0);
    }

    // Blocks the temporary file to force an error, then removes the obstacle and repeats the same
    // call. The second write has to succeed, so a failed one may leave nothing behind that hinders
    // the next.
    void aFailedWriteFailsOnlyItself()
    {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("state.json"));
        OrderedJsonObject object;
        object.insert(u"n", 1);
        QVERIFY(QDir().mkpath(path + QStringLiteral(".tmp"))); // the temporary name is taken by a folder
        QVERIFY_THROWS_EXCEPTION(FileSystemException, AutomationRunFolder::writeJsonAtomically(path, object));
        QVERIFY(QDir(path + QStringLiteral(".tmp")).removeRecursively());
        AutomationRunFolder::writeJsonAtomically(path, object);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content on disk is the form indented by two spaces, without a newline at the end.
        QCOMPARE(file.readAll(), QByteArray("{\n  \"n\": 1\n}"));
    }
};

TALVO_TEST_MAIN(TestAutomationRunFiles)
#include "tst_automationrunfiles.moc"
