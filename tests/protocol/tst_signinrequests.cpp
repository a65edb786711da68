/*
 * Runs the sign-in, device and prekey requests of a real client against a local scripted server
 * and checks both directions of the traffic byte by byte. A table pairs each call with the payload
 * it must send, the reply it gets and the result it must yield. A second table derives broken
 * replies from the first and names the exception each must cause. The remaining tests cover
 * one-byte flags and device ids that are rejected before sending. Server and client are created
 * anew for each row, so request numbering starts again at 1.
 */
#include "protocol/AuthRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/PrekeyRequests.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/DevServer.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>
#include <QtEndian>

#include <functional>
#include <vector>

using devserver::DevServer;
using devserver::ServerConnection;

namespace {

// The same id appears in the payloads as 16 raw bytes, 0a1b2c3d4e5f60718293a4b5c6d7e8f9. Changing
// it here means changing those payloads too.
const QString deviceId = QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
const QString sessionId = QStringLiteral("11111111-2222-3333-4444-555555555555");

// Golden payloads, one record per group: tag (2 bytes), length (4 bytes), value. Anything but hex
// digits is only there for the reader.
QByteArray compactHex(const char *text)
{
    // fromHex() skips characters that are not hex digits, which lets the tables use spaces and
    // bars. Letters a to f would count as digits, so words cannot be mixed in freely.
    return QByteArray::fromHex(text);
}

// The record of the platform the program names, which is the running system's ("linux" here).
QByteArray platformRecord(quint16 tag)
{
    // The name depends on the system running the test, so its length and bytes are computed here
    // and cannot be written into the table.
    const QByteArray name = AuthRequests::platform().toUtf8();
    QByteArray record(6, '\0');
    // The six header bytes are filled in place, tag at offset 0 and length at offset 2, both
    // big-endian. For tag 6 and "linux" the record is 0006 00000005 6c696e7578.
    qToBigEndian(tag, record.data());
    qToBigEndian(quint32(name.size()), record.data() + 2);
    return record + name;
}

// The request as the client runs it against a scripted reply; yields whether the result is the expected one.
using Run = std::function<QCoro::Task<bool>(TalvoProtocolClient &)>;

// Reduces a typed result to a bool so that requests with different result types fit in one table.
// Both arguments are taken by value and so live in the coroutine frame until the comparison is
// done. An exception from the request passes through to the caller.
template<typename T>
QCoro::Task<bool> yields(QCoro::Task<T> request, T expected)
{
    co_return (co_await std::move(request)) == expected;
}

// Counterpart of yields() for requests without a result: reaching the end without an exception is
// the success.
QCoro::Task<bool> completes(QCoro::Task<> request)
{
    co_await std::move(request);
    co_return true;
}

// Drops the result so that calls of different types share one signature in the refusal table,
// where just the exception matters.
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> request)
{
    co_await std::move(request);
}

// One row of the table: the frame type to answer, the exact payload expected from the client, the
// payload sent back, and the call that ties them together.
struct SignInGolden
{
    quint8 requestType;
    QByteArray request;
    QByteArray reply;
    Run run;
};

// Tag 20 (0014) carries the kind of result, here 0 for a session. Tag 6 holds the account number
// in eight bytes, 186a1 being 100001, which the client hands out as text.
const QByteArray sessionReply = compactHex("0014 00000001 00 | 0002 00000010 11111111222233334444555555555555 |"
                                    "0005 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9 | 0003 00000004 61636332 |"
                                    "0004 00000004 72656632 | 0006 00000008 00000000000186a1 | 0009 00000006 534543524554");
// Must stay below sessionId and deviceId: objects in one source file are initialized from top to
// bottom, and this one copies both.
const AuthSessionResult sessionResult{sessionId, deviceId, "acc2", QString("ref2"), "100001", QString("SECRET")};

// Ids 7 and 8 match the two 18-byte items in the upload payload, each made of a 4-byte id record
// and a 2-byte key record.
QList<E2eOneTimePrekey> twoPrekeys()
{
    return {{7, "o7"}, {8, "o8"}};
}

// Row order is part of the contract. The names in encodesRequestsAndDecodesReplies_data() follow
// it, and refusals() picks replies by index, so a row inserted in the middle shifts both.
const std::vector<SignInGolden> &signInGoldens()
{
    // Built on the first call and kept, so references to its rows stay valid. Rows of type 16
    // differ in the one-byte mode under tag 2: 0 resumes, 1 issues an account, 2 asks for a link
    // code, 3 approves it, 4 completes the link and 5 creates an invite. A PIN is trimmed before
    // sending, and a blank one leaves out tag 13 altogether.
    static const std::vector<SignInGolden> table{
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 00 | 0003 00000003 616363 | 0004 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9"),
         sessionReply, [](TalvoProtocolClient &c) { return yields(AuthRequests(c).resume("acc", deviceId), sessionResult); }},
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 00 | 0003 00000003 616363"),
         compactHex("0014 00000001 00 | 0002 00000010 11111111222233334444555555555555 | 0005 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9 |"
             "0003 00000004 61636332 | 0006 00000008 00000000000186a1"),
         [](TalvoProtocolClient &c) {
             // A blank device id is left out of the request, which then has no tag 4. The reply
             // lacks tags 4 and 9, and the two matching result fields come back as nullopt instead
             // of causing a failure.
             return yields(AuthRequests(c).resume("acc", "   "),
                           AuthSessionResult{sessionId, deviceId, "acc2", std::nullopt, "100001", std::nullopt});
         }},
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 01 | 0005 00000004 4465736b") + platformRecord(6) + compactHex("000d 00000004 34383231"),
         sessionReply, [](TalvoProtocolClient &c) { return yields(AuthRequests(c).issueAccount("Desk", QString(" 4821 ")), sessionResult); }},
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 01 | 0005 00000004 4465736b") + platformRecord(6),
         sessionReply, [](TalvoProtocolClient &c) { return yields(AuthRequests(c).issueAccount("Desk", QString("  ")), sessionResult); }},
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 02 | 0005 00000004 4465736b") + platformRecord(6),
         compactHex("0014 00000001 01 | 000a 00000007 3132332d343536 | 000b 00000003 736563 | 000c 00000004 0000012c"),
         [](TalvoProtocolClient &c) { return yields(AuthRequests(c).requestLinkCode("Desk"), LinkCodeResult{"123-456", "sec", 300}); }},
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 03 | 0007 00000007 3132332d343536"), compactHex("0014 00000001 02"),
         [](TalvoProtocolClient &c) { return completes(AuthRequests(c).approveLink("123-456")); }},
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 04 | 0008 00000003 736563"), sessionReply,
         [](TalvoProtocolClient &c) { return yields(AuthRequests(c).completeLink("sec"), sessionResult); }},
        {16, compactHex("0001 00000004 00000001 | 0002 00000001 05"),
         compactHex("0014 00000001 03 | 000d 00000004 34383231 | 000e 00000004 00015180"),
         [](TalvoProtocolClient &c) { return yields(AuthRequests(c).createInvite(), InvitePinResult{"4821", 86400}); }},
        {19, compactHex("0001 00000004 00000001 | 0002 00000003 726566 | 0003 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9"),
         compactHex("0002 00000004 61636333 | 0003 00000004 72656633"),
         [](TalvoProtocolClient &c) { return yields(AuthRequests(c).refresh("ref", " " + deviceId + " "), TokenRefreshResult{"acc3", "ref3"}); }},
        {24, compactHex("0064 00000004 00000001 | 0001 00000008 00000000000186a1 | 0002 00000009 414243442d45464748 | 0003 00000004 4465736b")
             + platformRecord(4),
         compactHex("0002 00000010 11111111222233334444555555555555 | 0003 00000004 61636334 | 0004 00000004 72656634 |"
             "0005 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9 | 0006 00000008 00000000000186a1"),
         [](TalvoProtocolClient &c) {
             // This request uses its own numbering: the 4-byte value 1 that the others send under
             // tag 1 sits under tag 100, and tag 1 holds the account number. The reply has no
             // result kind under tag 20 either.
             return yields(AuthRequests(c).recoverAccount("Desk", "ABCD-EFGH", 100001),
                           AuthSessionResult{sessionId, deviceId, "acc4", QString("ref4"), "100001", std::nullopt});
         }},
        {26, compactHex("0001 00000004 00000001"),
         // Two devices, then the start of a third that claims 100 bytes.
         compactHex("0002 0000006a 00000042 | 0001 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9 | 0002 00000004 4465736b |"
             "0003 00000007 77696e646f7773 | 0004 00000008 0000018bcfe56800 | 0005 00000001 01 |"
             "00000016 | 0001 00000010 11111111222233334444555555555555 | 00000064 00010000000a"),
         [](TalvoProtocolClient &c) {
             // The list is 106 bytes: 70 for the first device, 26 for the second and 10 for the
             // cut-off third, which is dropped without an error. The second device carries nothing
             // but its id, so its texts are empty and its flag is false.
             return yields(DeviceRequests(c).listMyDevices(),
                           QList<OwnDeviceInfo>{{deviceId, "Desk", "windows", true}, {sessionId, "", "", false}});
         }},
        {28, compactHex("0001 00000004 00000001 | 0002 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9"), compactHex("0002 00000001 01"),
         [](TalvoProtocolClient &c) { return yields(DeviceRequests(c).revokeDevice(deviceId), true); }},
        {82, compactHex("0001 00000004 00000001 | 0002 00000008 00000000000186a1"),
         compactHex("0003 00000034 00000016 | 0001 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9 | 00000016 | 0001 00000010 11111111222233334444555555555555"),
         [](TalvoProtocolClient &c) {
             // Two items of 4 + 22 bytes fill the 52-byte list, and each holds just a device id.
             return yields(DeviceRequests(c).listUserDevices(100001), QList<UserDeviceInfo>{{deviceId}, {sessionId}});
         }},
        {144, compactHex("0001 00000004 00000001 | 0002 00000002 6564 | 0003 00000003 73706b | 0004 00000003 736967 | 0005 00000004 00000001 |"
                  "0006 0000002c 00000012 0001 00000004 00000007 0002 00000002 6f37 00000012 0001 00000004 00000008 0002 00000002 6f38 |"
                  "0007 00000003 783235"),
         compactHex("0002 00000004 00000002 | 0003 00000004 00000014"),
         [](TalvoProtocolClient &c) {
             // The result equals a default-constructed one even though the reply carries the
             // numbers 2 and 20. Tag 3 is required all the same, as a row in refusals() shows.
             return yields(PrekeyRequests(c).uploadPrekeys("x25", "ed", twoPrekeys(), "spk", 1, "sig"), UploadPrekeysResult{});
         }},
        {146, compactHex("0001 00000004 00000001 | 0002 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9"),
         compactHex("0002 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9 | 0003 00000002 6564 | 000a 00000003 783235 | 0004 00000003 73706b |"
             "0005 00000003 736967 | 0006 00000004 00000001 | 0007 00000004 00000007 | 0008 00000002 6f37 | 0009 00000004 00000001"),
         [](TalvoProtocolClient &c) {
             // The reply has tag 10 between tags 3 and 4, so this also shows that fields are found
             // by tag and not by position. Tag 10 supplies "x25" and tag 3 supplies "ed".
             return yields(PrekeyRequests(c).fetchPrekeys(deviceId),
                           FetchedPrekeyBundle{deviceId, "ed", "x25", "spk", "sig", 1, 7u, QByteArray("o7")});
         }},
        {133, compactHex("0001 00000004 00000001 | 0002 00000001 01"), compactHex("0002 00000008 0000000000000003"),
         [](TalvoProtocolClient &c) { return yields(AuthRequests(c).triggerOblivion(), qint64(3)); }},
    };
    return table;
}

// A reply that breaks its record, and the failure it must give.
struct Refusal
{
    quint8 requestType;
    QByteArray reply;
    // Yields no value, so a refusal can be seen only as an exception.
    std::function<QCoro::Task<>(TalvoProtocolClient &)> run;
    QString message;
    // Set to 8 when the reply is malformed or lacks a tag, and empty when a well-formed reply has
    // the wrong kind of result.
    std::optional<int> code;
};

// The rows fill %1 with the tag in decimal, so 0014 in a payload reads as 20 in the message.
const QString missing = QStringLiteral("Server response is missing required tag %1.");

// A golden reply without one of its top-level tags.
QByteArray without(const QByteArray &reply, quint16 tag)
{
    // Decoding and encoding again keeps the lengths consistent, so the missing tag is the sole
    // defect. The tags come back in ascending order, which may differ from the original reply.
    const TlvMap fields = tlvDecode(reply);
    QList<TlvField> kept;
    for (const quint16 t : fields.tags()) {
        if (t != tag) {
            // The map holds views into the reply, and a field to encode needs bytes of its own.
            kept.append({t, fields.value(t)->toByteArray()});
        }
    }
    return tlvEncode(kept);
}

// Swaps the result kind under tag 20 and copies the other fields unchanged. The old tag 20 has to
// be skipped, since a repeated tag makes the whole payload undecodable and would hide the failure
// under test.
QByteArray withResult(const QByteArray &reply, quint8 result)
{
    QList<TlvField> fields{{20, TlvValue::uint8(result)}};
    const TlvMap map = tlvDecode(reply);
    for (const quint16 t : map.tags()) {
        if (t != 20) {
            fields.append({t, map.value(t)->toByteArray()});
        }
    }
    return tlvEncode(fields);
}

std::vector<Refusal> refusals()
{
    // Indexes used below: 4 link code, 7 invite, 8 refresh, 9 recovery, 13 prekey upload, 14
    // prekey fetch, 15 triggerOblivion().
    const auto &g = signInGoldens();
    const auto resume = [](TalvoProtocolClient &c) { return discard(AuthRequests(c).resume("acc", deviceId)); };
    // In the two list rows the outer payload is complete and the device inside it lacks tag 1: ten
    // bytes are a 4-byte length and a 6-byte empty record. In the rows about result kinds, some
    // replies also lack the fields of the requested kind. A session reply to a link code request
    // has no tag 10, for example, yet the message is about the kind, so the kind is checked before
    // those fields.
    return {
        {16, without(sessionReply, 20), resume, missing.arg(20), 8},
        {16, without(sessionReply, 2), resume, missing.arg(2), 8},
        {16, without(sessionReply, 6), resume, missing.arg(6), 8},
        {16, without(g[4].reply, 12), [](TalvoProtocolClient &c) { return discard(AuthRequests(c).requestLinkCode("Desk")); }, missing.arg(12), 8},
        {16, without(g[7].reply, 14), [](TalvoProtocolClient &c) { return discard(AuthRequests(c).createInvite()); }, missing.arg(14), 8},
        {19, without(g[8].reply, 3), [](TalvoProtocolClient &c) { return discard(AuthRequests(c).refresh("ref", deviceId)); }, missing.arg(3), 8},
        {24, without(g[9].reply, 4),
         [](TalvoProtocolClient &c) { return discard(AuthRequests(c).recoverAccount("Desk", "S", 1)); }, missing.arg(4), 8},
        {26, compactHex("0002 0000000a 00000006 | 0002 00000000"), [](TalvoProtocolClient &c) { return discard(DeviceRequests(c).listMyDevices()); },
         missing.arg(1), 8},
        {82, compactHex("0003 0000000a 00000006 | 0005 00000000"),
         [](TalvoProtocolClient &c) { return discard(DeviceRequests(c).listUserDevices(1)); }, missing.arg(1), 8},
        {144, without(g[13].reply, 3),
         [](TalvoProtocolClient &c) { return discard(PrekeyRequests(c).uploadPrekeys("x", "e", {}, "s", 1, "g")); }, missing.arg(3), 8},
        {146, without(g[14].reply, 9), [](TalvoProtocolClient &c) { return discard(PrekeyRequests(c).fetchPrekeys(deviceId)); },
         missing.arg(9), 8},
        {146, without(g[14].reply, 10), [](TalvoProtocolClient &c) { return discard(PrekeyRequests(c).fetchPrekeys(deviceId)); },
         missing.arg(10), 8},
        {133, without(g[15].reply, 2), [](TalvoProtocolClient &c) { return discard(AuthRequests(c).triggerOblivion()); }, missing.arg(2), 8},
        // A result of another kind than the mode asked for.
        {16, withResult(g[4].reply, 1), resume, "Unexpected auth result while starting a session.", std::nullopt},
        {16, withResult(sessionReply, 1), [](TalvoProtocolClient &c) { return discard(AuthRequests(c).issueAccount("Desk", {})); },
         "Unexpected auth result while starting a session.", std::nullopt},
        {16, withResult(sessionReply, 3), [](TalvoProtocolClient &c) { return discard(AuthRequests(c).completeLink("sec")); },
         "Unexpected auth result while starting a session.", std::nullopt},
        {16, sessionReply, [](TalvoProtocolClient &c) { return discard(AuthRequests(c).requestLinkCode("Desk")); },
         "Unexpected auth result while requesting a link code.", std::nullopt},
        {16, sessionReply, [](TalvoProtocolClient &c) { return AuthRequests(c).approveLink("123-456"); },
         "Unexpected auth result while approving the link code.", std::nullopt},
        {16, withResult(sessionReply, 2), [](TalvoProtocolClient &c) { return discard(AuthRequests(c).createInvite()); },
         "Unexpected auth result while creating an invite PIN.", std::nullopt},
        // A session id that is not 16 bytes.
        {16, compactHex("0014 00000001 00 | 0002 00000004 11111111 | 0005 00000010 0a1b2c3d4e5f60718293a4b5c6d7e8f9 | 0003 00000001 61 |"
                 "0006 00000008 00000000000186a1"),
         resume, "Server returned an invalid UUID payload.", 8},
    };
}

} // namespace

// Each test scripts a reply first and runs the request afterwards. The server and client members
// are replaced by init() for every row, so scripts and received frames do not carry over.
class TestSignInRequests : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> _server;
    std::shared_ptr<TalvoProtocolClient> _client;

    // Scripts the reply to one request type with exact bytes.
    void _scriptReply(quint8 requestType, const QByteArray &reply)
    {
        // The handler runs later, when the request arrives, so it captures type and payload by
        // value.
        _server->script(requestType, [requestType, reply](ServerConnection &connection, const ProtocolFrame &) {
            // A reply's frame type is one above that of its request: 16 is answered with 17.
            connection.sendFrame(quint8(requestType + 1), reply);
        });
    }

    // Searches the frames in the order the connection lists them and returns the first match. Its
    // callers send the type in question once per connection. An empty array means no such frame
    // arrived.
    QByteArray _lastRequest(quint8 type) const
    {
        for (const auto &frame : _server->lastConnection()->receivedFrames()) {
            if (frame.type == type) {
                return frame.payload;
            }
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<DevServer>();
        // The server has to listen before the client connects to its endpoint below.
        QVERIFY(_server->listen());
        _client = TestAsync::run(TalvoProtocolClient::connect(_server->endpoint(), TestTls::clientConfiguration()));
    }

    void cleanup()
    {
        // Closing is awaited while the server still exists. Then the client is released before the
        // server it was connected to.
        TestAsync::run(_client->close());
        _client.reset();
        _server.reset();
    }

    void encodesRequestsAndDecodesReplies_data()
    {
        // Rows carry just an index, and the test looks up the payloads and the callable in the
        // table itself.
        QTest::addColumn<int>("row");
        // Needs one name per table row in the same order, because the loop below runs to the size
        // of the table and indexes this array with it.
        const char *names[] = {"resume",       "resume, blank device id", "issue account with PIN", "issue account, blank PIN",
                               "link code",    "approve link",            "complete link",          "invite PIN",
                               "refresh",      "recover",                 "own devices",            "revoke device",
                               "user devices", "upload prekeys",          "fetch prekeys",          "delete account"};
        for (int i = 0; i < int(signInGoldens().size()); ++i) {
            QTest::newRow(names[i]) << i;
        }
    }

    void encodesRequestsAndDecodesReplies()
    {
        QFETCH(int, row);
        const SignInGolden &golden = signInGoldens()[size_t(row)];
        _scriptReply(golden.requestType, golden.reply);
        QVERIFY(TestAsync::run(golden.run(*_client)));
        // Compared as hex so that a mismatch prints readable bytes. The match is exact, including
        // record order and the request id 1 of a fresh connection.
        QCOMPARE(_lastRequest(golden.requestType).toHex(' '), golden.request.toHex(' '));
    }

    void refusesABrokenReply_data()
    {
        QTest::addColumn<int>("row");
        const auto table = refusals();
        for (int i = 0; i < int(table.size()); ++i) {
            // The index keeps row names distinct, since several rows share both frame type and
            // message.
            QTest::addRow("%d: frame %d, %s", i, table[size_t(i)].requestType, qPrintable(table[size_t(i)].message)) << i;
        }
    }

    void refusesABrokenReply()
    {
        QFETCH(int, row);
        // A copy is needed because refusals() returns a temporary vector that is gone after this
        // statement. A reference would dangle, unlike the one into the static table above.
        const Refusal refusal = refusals()[size_t(row)];
        _scriptReply(refusal.requestType, refusal.reply);
        try {
            TestAsync::run(refusal.run(*_client));
            QFAIL("the reply was accepted");
        } catch (const TalvoProtocolException &e) {
            QCOMPARE(e.message(), refusal.message);
            QCOMPARE(e.code(), refusal.code);
        }
        // A refused reply fails its own request and leaves the connection usable.
        QVERIFY(_client->isOpen());
    }

    // A one-byte flag counts as set only when it is 1.
    void readsFlagsAsSetOnlyForOne_data()
    {
        // The optional separates a reply without the flag from one whose flag byte is 0. Both must
        // read as false.
        QTest::addColumn<std::optional<QByteArray>>("flag");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << std::optional<QByteArray>() << false;
        QTest::newRow("0") << std::optional<QByteArray>(compactHex("00")) << false;
        QTest::newRow("1") << std::optional<QByteArray>(compactHex("01")) << true;
        QTest::newRow("2") << std::optional<QByteArray>(compactHex("02")) << false;
        QTest::newRow("255") << std::optional<QByteArray>(compactHex("ff")) << false;
    }

    void readsFlagsAsSetOnlyForOne()
    {
        QFETCH(std::optional<QByteArray>, flag);
        QFETCH(bool, expected);

        // For the absent case the whole payload is empty, and revokeDevice() returns false instead
        // of reporting a missing tag.
        _scriptReply(28, flag ? tlvEncode({{2, *flag}}) : QByteArray());
        QCOMPARE(TestAsync::run(DeviceRequests(*_client).revokeDevice(deviceId)), expected);

        // The same flag byte is tried again as tag 5 inside a device entry, so both readers are
        // held to one rule.
        QList<TlvField> device{{1, TlvValue::uuidToBytes(deviceId)}};
        if (flag) {
            device.append({5, *flag});
        }
        // Three layers are built from the inside out: the device's records, a length prefix for
        // the list item, and tag 2 around the list.
        _scriptReply(26, tlvEncode({{2, TlvValue::encodeEmbeddedList({tlvEncode(device)})}}));
        const auto devices = TestAsync::run(DeviceRequests(*_client).listMyDevices());
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().isCurrent, expected);
    }

    void sendsNothingForADeviceIdThatIsNoUuid_data()
    {
        QTest::addColumn<int>("request");
        // Unlike resume(), which omits a blank device id, refresh() requires a valid one.
        QTest::newRow("refresh, blank") << 0;
        QTest::newRow("revoke, 31 digits") << 1;
        QTest::newRow("fetch prekeys, not hexadecimal") << 2;
    }

    void sendsNothingForADeviceIdThatIsNoUuid()
    {
        QFETCH(int, request);
        // Wrapped in lambdas so that just the selected request starts. Calling them while filling
        // the array would run all three.
        const std::function<QCoro::Task<>()> runs[] = {
            [this] { return discard(AuthRequests(*_client).refresh("ref", "  ")); },
            [this] { return discard(DeviceRequests(*_client).revokeDevice("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f")); },
            [this] { return discard(PrekeyRequests(*_client).fetchPrekeys("zz1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")); },
        };
        try {
            TestAsync::run(runs[request]());
            QFAIL("sent");
        } catch (const TalvoProtocolException &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid UUID string."));
            QCOMPARE(e.code(), 8);
        }
        // The next request carries id 1: nothing went out before it.
        _scriptReply(26, {});
        QCOMPARE(TestAsync::run(DeviceRequests(*_client).listMyDevices()), QList<OwnDeviceInfo>());
        QCOMPARE(_server->lastConnection()->frameCount(), 2); // the greeting and the device list
        QCOMPARE(_lastRequest(26), compactHex("0001 00000004 00000001"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestSignInRequests)
#include "tst_signinrequests.moc"
