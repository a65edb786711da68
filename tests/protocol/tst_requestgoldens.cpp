/*
 * Runs a table of typed requests against a scripted server and compares bytes sent and results
 * returned. The table is built once from four kinds of row: a request that yields a value, one
 * that merely completes, one that must fail, and a one-way frame. Each row carries its expected
 * request, the server's reply and a function that performs the call and returns an empty text on
 * success. The test scripts the reply before connecting, runs the row, and reads the received
 * frames after a marker ping. Server and connection are new for each row, which the fixed request
 * id depends on.
 */
#include "WireFixtures.h"
#include "platform/AsyncTask.h"
#include "protocol/CallRequests.h"
#include "protocol/ContactRequests.h"
#include "protocol/GroupRequests.h"
#include "protocol/MessagingRequests.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TaskRequests.h"
#include "server/DevServer.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

#include <functional>
#include <vector>

using devserver::DevServer;
using devserver::ServerConnection;

// Records below name only the fields a row is about; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Every typed request against hand-written wire bytes: what the client sends (the request id of a
// fresh connection is 1) and what it makes of the server's reply, including missing required tags
// and flag bytes other than 0 and 1. The bytes below are written out by hand on purpose, so that
// they do not share a single line of code with the encoder under test.

using namespace WireFixtures;

namespace {

using Client = TalvoProtocolClient;

// Writes the highest byte first: be(300, 2) gives 01 2c. Bits above the width are dropped, so
// be(256, 1) gives 00. The width must not exceed 8, since a shift by 64 or more is undefined.
QByteArray be(quint64 value, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i) {
        out.append(char((value >> (8 * i)) & 0xff));
    }
    return out;
}

// The width is part of the expectation, because the length in front of a value changes with it:
// u8(7) and u64(7) make different records.
QByteArray u8(quint64 v) { return be(v, 1); }
QByteArray u16(quint64 v) { return be(v, 2); }
QByteArray u32(quint64 v) { return be(v, 4); }
QByteArray u64(quint64 v) { return be(v, 8); }
// Stops at the first zero byte, so it suits texts; binary ids are written with fromHex instead.
QByteArray txt(const char *utf8) { return QByteArray(utf8); }

// One record: tag, length, value.
QByteArray rec(quint16 tag, const QByteArray &value)
{
    return be(tag, 2) + be(quint64(value.size()), 4) + value;
}

// One embedded-list item: its length, then its bytes.
QByteArray item(const QByteArray &bytes)
{
    return be(quint64(bytes.size()), 4) + bytes;
}

// Gives 00 01, 00 00 00 04, 00 00 00 01: tag, length and id. It fits the first request of a
// connection, so a row that sent an earlier request with an id would need another number. Sending
// a message is different and carries the id in tag 100.
const QByteArray requestId = rec(1, u32(1));

// The two times lie 360,000 ms, or six minutes, apart, so a result that takes the wrong one does
// not compare equal.
constexpr qint64 t0 = 1'700'000'000'000;
constexpr qint64 t1 = 1'700'000'360'000;

// Must match the client's exception text to the letter, since the failing rows compare whole
// messages.
QString missingTag(int tag)
{
    return QStringLiteral("Server response is missing required tag %1.").arg(tag);
}

// One row: the request the client must send, the reply the server gives, and what must come of it.
struct RequestGolden
{
    // Used twice: to attach the scripted reply and to pick this row's frames out of all those the
    // server received.
    quint8 requestType = 0;
    // When it is set, exactly one frame of the type must arrive, with these bytes.
    std::optional<QByteArray> request; // none: nothing may be sent
    std::optional<quint8> replyType;   // none: a one-way frame
    // Sent just for rows that have a reply type.
    QByteArray reply;
    std::optional<std::pair<quint8, QByteArray>> pushFirst; // a push the server sends before the reply
    std::function<QString(Client &)> run;                   // empty text: as expected
};

// Gives an unexpected exception a text that is never empty, so that it counts as a failed row.
QString failureText(std::exception_ptr error)
{
    return QStringLiteral("failed: ") + describeException(error);
}

// For calls with a result to check. R is taken from the expected value, so rows must pass the
// exact record type, and that type needs an equality operator. Call and expectation are captured
// by copy because they outlive the function that builds the table.
template<typename R, typename Call>
RequestGolden yields(quint8 type, QByteArray request, QByteArray reply, Call call, R expected)
{
    RequestGolden g{type, request, RequestType::replyTo(type), reply, std::nullopt, {}};
    g.run = [call, expected](Client &client) -> QString {
        try {
            const R got = TestAsync::run(call(client));
            // Says that the records differ but not in which field; compare the reply bytes of the
            // row with its record to find it.
            return got == expected ? QString() : QStringLiteral("the result differs from the expected record");
        } catch (...) {
            return failureText(std::current_exception());
        }
    };
    return g;
}

// For calls where normal completion is all that counts. The reply still has to arrive, but what it
// contains is not compared.
template<typename Call>
RequestGolden completes(quint8 type, QByteArray request, QByteArray reply, Call call)
{
    RequestGolden g{type, request, RequestType::replyTo(type), reply, std::nullopt, {}};
    g.run = [call](Client &client) -> QString {
        try {
            TestAsync::run(call(client));
            return {};
        } catch (...) {
            return failureText(std::current_exception());
        }
    };
    return g;
}

// For calls that must throw a protocol exception with this exact text and code. Leaving out the
// code means a protocol violation. Success is itself reported as a failure of the row.
template<typename Call>
RequestGolden fails(quint8 type, std::optional<QByteArray> request, QByteArray reply, Call call, QString message,
             std::optional<int> code = TalvoProtocolException::protocolViolation)
{
    // The reply is scripted even for a row that may not send anything; it is then never triggered,
    // as the server answers a received request.
    RequestGolden g{type, request, RequestType::replyTo(type), reply, std::nullopt, {}};
    g.run = [call, message, code](Client &client) -> QString {
        try {
            TestAsync::run(call(client));
            return QStringLiteral("succeeded");
        } catch (const TalvoProtocolException &e) {
            if (e.message() != message || e.code() != code) {
                // The -1 stands in the message for an exception without a code.
                return QStringLiteral("failed with \"%1\" code %2").arg(e.message()).arg(e.code().value_or(-1));
            }
            return {};
        } catch (...) {
            return failureText(std::current_exception());
        }
    };
    return g;
}

// There is nothing to wait for, so the row's function returns at once with success. What proves
// the send is the later comparison of the received bytes.
template<typename Send>
RequestGolden oneWay(quint8 type, QByteArray request, Send send)
{
    RequestGolden g{type, request, std::nullopt, {}, std::nullopt, {}};
    g.run = [send](Client &client) -> QString {
        send(client);
        return {};
    };
    return g;
}

// ---- replies used by several rows ----

QByteArray taskRecord(bool withOptionals)
{
    // Optional records are slotted in between the required ones, which keeps the tags ascending.
    // Tags 5, 7, 8 and 11 are the optional ones; leaving them out must give absent values and not
    // zeros or empty texts.
    QByteArray r = rec(1, u64(501)) + rec(2, u64(7)) + rec(3, txt("Ship it")) + rec(4, u64(100));
    if (withOptionals) {
        r += rec(5, u64(200));
    }
    r += rec(6, u8(2));
    if (withOptionals) {
        // A due time before 1970 checks the sign: -1500 ms is written in two's complement as ff ff
        // ff ff ff ff fa 24.
        r += rec(7, txt("all of it")) + rec(8, be(quint64(-1500), 8));
    }
    r += rec(9, u64(t0)) + rec(10, u64(t1));
    if (withOptionals) {
        r += rec(11, u64(42));
    }
    return r;
}

// The decoded twin of taskRecord; a change to a value in one needs the same change in the other.
TaskConversationInfo task(bool withOptionals)
{
    TaskConversationInfo t{.conversationId = 501, .parentConversationId = 7, .title = QStringLiteral("Ship it"),
                           .ownerUin = 100, .assigneeUin = std::nullopt, .status = 2, .createdAt = at(t0),
                           .updatedAt = at(t1), .description = std::nullopt, .dueAt = std::nullopt,
                           .sourceMessageId = std::nullopt};
    if (withOptionals) {
        t.assigneeUin = 200;
        t.description = QStringLiteral("all of it");
        t.dueAt = at(-1500);
        t.sourceMessageId = 42;
    }
    return t;
}

// Has all seven tags. Flags 0, 1 and 0 in tags 4 to 6 differ in each case from what an absent flag
// means, so a decoder that ignored them would be caught.
const QByteArray fullMemberItem = rec(1, u64(100)) + rec(2, txt("Ann")) + rec(3, u8(2)) + rec(4, u8(0)) + rec(5, u8(1))
    + rec(6, u8(0)) + rec(7, txt("media/ann"));
// Without tags 4 to 6 the expected flags are true, false and true, so absent does not mean false
// throughout.
const QByteArray plainMemberItem = rec(1, u64(200)) + rec(2, txt("Bo")) + rec(3, u8(0));
const QByteArray oddFlagsMemberItem = rec(1, u64(300)) + rec(2, txt("Cy")) + rec(3, u8(1)) + rec(4, u8(2)) + rec(5, u8(2))
    + rec(6, u8(2));

// One entry per item above, in the same order in which the member list row sends them.
const QList<GroupMember> members{
    {100, QStringLiteral("Ann"), 2, QStringLiteral("media/ann"), false, true, false},
    {200, QStringLiteral("Bo"), 0, std::nullopt, true, false, true},
    // A flag byte other than 1 is not set, even where an absent flag means set.
    {300, QStringLiteral("Cy"), 1, std::nullopt, false, false, false},
};

// Shares its first two tags with participantReply below, but not the rest: here tag 4 is the
// title, 5 the time and 6 the count, there 4 is the time and 5 the count.
const QByteArray roomReply = rec(2, txt("room-1")) + rec(3, u64(7)) + rec(4, txt("Team")) + rec(5, u64(t0)) + rec(6, u16(3));
// Access to the media server needs all four tags, although the resulting record shows the values
// of just the first two, next to the room id.
const QByteArray mediaTags = rec(7, txt("wss://media.example")) + rec(8, txt("tok")) + rec(9, txt("x")) + rec(10, txt("y"));
const QByteArray participantReply = rec(2, txt("room-1")) + rec(3, u64(7)) + rec(4, u64(t1)) + rec(5, u16(2));

// Builds the whole table. Values used by several rows are declared just before them. The lambdas
// capture nothing from here, so they stay valid after the function returns.
std::vector<std::pair<const char *, RequestGolden>> goldens()
{
    std::vector<std::pair<const char *, RequestGolden>> rows;
    auto add = [&rows](const char *name, RequestGolden golden) { rows.emplace_back(name, std::move(golden)); };

    // ---- messaging ----
    const QByteArray sendReply = rec(2, u64(900)) + rec(3, u64(5)) + rec(4, u64(t0)) + rec(5, u64(7));
    // The content type is written as 0 although the caller gave none. The reply's tags 2 to 5
    // become message id 900, sequence 5, the time and conversation 7.
    add("32 send, conversation only", yields(RequestType::sendMessage,
        rec(100, u32(1)) + rec(102, u64(7)) + rec(1, u8(0)), sendReply,
        [](Client &c) { return MessagingRequests::sendMessage(c, 7); },
        SendMessageResult{900, 5, at(t0), 7, {}, {}, {}, {}, {}}));
    // A text that is set but empty is still written, as tag 2 with length 0. The client's own
    // message id, tag 101, stands between tags 3 and 4, and the comparison holds the client to
    // that order.
    add("32 send, plain with every field", yields(RequestType::sendMessage,
        rec(100, u32(1)) + rec(102, u64(7)) + rec(1, u8(1)) + rec(2, txt("")) + rec(3, txt("media/1"))
            + rec(101, txt("c-1")) + rec(4, u64(3)) + rec(5, u64(11)) + rec(6, u64(300)) + rec(17, u64(8))
            + rec(18, u8(2)) + rec(19, txt("News")),
        sendReply + rec(22, txt("https://a.example")) + rec(23, txt("A")) + rec(24, txt("About")) + rec(25, txt("Ex"))
            + rec(26, txt("media/p")),
        [](Client &c) {
            // Designated initialisers have to follow the order in which the fields are declared.
            return MessagingRequests::sendMessage(c, 7, {.contentType = 1, .text = QString(), .mediaRef = QStringLiteral("media/1"),
                .replyTo = 3, .clientMessageId = QStringLiteral("c-1"), .ciphertext = std::nullopt, .targetDeviceId = std::nullopt,
                .x3dhHeader = std::nullopt, .forwardFromMessageId = 11, .forwardAuthorUin = 300,
                .forwardSourceConversationId = 8, .forwardSourceConversationType = 2,
                .forwardSourceConversationTitle = QStringLiteral("News")});
        },
        SendMessageResult{900, 5, at(t0), 7, QStringLiteral("https://a.example"), QStringLiteral("A"), QStringLiteral("About"),
                          QStringLiteral("Ex"), QStringLiteral("media/p")}));
    // Media reference, client message id and forward title are set but empty, and their tags are
    // left out, unlike the empty text in the row above.
    add("32 send, empty optional texts write nothing", yields(RequestType::sendMessage,
        rec(100, u32(1)) + rec(102, u64(7)) + rec(1, u8(0)) + rec(2, txt("hi")), sendReply,
        [](Client &c) {
            return MessagingRequests::sendMessage(c, 7, {.text = QStringLiteral("hi"), .mediaRef = QString(),
                .clientMessageId = QString(), .forwardSourceConversationTitle = QString()});
        },
        SendMessageResult{900, 5, at(t0), 7, {}, {}, {}, {}, {}}));
    // With a ciphertext present, neither the content type nor the plain text "secret" may appear
    // in the frame, while the media reference still does. The device id is given in capitals and
    // travels as its 16 bytes.
    add("32 send, end-to-end form", yields(RequestType::sendMessage,
        rec(100, u32(1)) + rec(102, u64(7)) + rec(3, txt("media/e")) + rec(50, txt("cipher"))
            + rec(51, QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f9")) + rec(52, txt("hdr")) + rec(101, txt("c-2")),
        sendReply,
        [](Client &c) {
            return MessagingRequests::sendMessage(c, 7, {.contentType = 1, .text = QStringLiteral("secret"),
                .mediaRef = QStringLiteral("media/e"), .clientMessageId = QStringLiteral("c-2"), .ciphertext = QByteArray("cipher"),
                .targetDeviceId = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"), .x3dhHeader = QByteArray("hdr")});
        },
        SendMessageResult{900, 5, at(t0), 7, {}, {}, {}, {}, {}}));
    // The id is parsed before the frame is written, so the call fails locally and the server must
    // not see a request.
    add("32 send, bad target device sends nothing", fails(RequestType::sendMessage, std::nullopt, sendReply,
        [](Client &c) {
            return MessagingRequests::sendMessage(c, 7, {.ciphertext = QByteArray("c"), .targetDeviceId = QStringLiteral("0a1b"),
                .x3dhHeader = QByteArray("h")});
        },
        QStringLiteral("Invalid UUID string.")));
    // The conversation in tag 5 is present, so it is tag 4, the time, that gets reported.
    add("33 reply without its time", fails(RequestType::sendMessage, rec(100, u32(1)) + rec(102, u64(7)) + rec(1, u8(0)),
        rec(2, u64(900)) + rec(3, u64(5)) + rec(5, u64(7)),
        [](Client &c) { return MessagingRequests::sendMessage(c, 7); }, missingTag(4)));

    // Leaves out tag 3, the item's own conversation. Tags 20 and 21 are filled in but have no
    // match in the expected record, so they must not affect it.
    const QByteArray fullHistoryItem = rec(1, u64(900)) + rec(2, u64(5)) + rec(4, u64(100)) + rec(5, u64(t0)) + rec(6, u8(3))
        + rec(7, txt("file")) + rec(8, txt("media/f")) + rec(9, u64(899)) + rec(10, u64(11)) + rec(11, u64(300))
        + rec(14, u32(2)) + rec(15, u64(t1))
        + rec(16, item(rec(1, u64(200)) + rec(2, txt("+1"))) + item(rec(1, u64(300)) + rec(2, txt("ok"))))
        + rec(17, u64(8)) + rec(18, u8(2)) + rec(19, txt("News")) + rec(20, u8(1)) + rec(21, txt("ignored"))
        + rec(22, txt("https://a.example")) + rec(50, txt("cipher")) + rec(51, QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f9"))
        + rec(52, txt("hdr"));
    // The conversation is 7 because the item names none and the reply's tag 2 supplies it.
    HistoryMessage fullHistory{.messageId = 900, .seq = 5, .conversationId = 7, .senderUin = 100, .createdAt = at(t0),
        .contentType = 3, .text = QStringLiteral("file"), .mediaRef = QStringLiteral("media/f"), .replyTo = 899,
        .forwardFromMessageId = 11, .forwardAuthorUin = 300, .forwardSourceConversationId = 8,
        .forwardSourceConversationType = 2, .forwardSourceConversationTitle = QStringLiteral("News"), .editVersion = 2,
        .editedAt = at(t1), .ciphertext = QByteArray("cipher"), .senderDeviceId = QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"),
        .x3dhHeader = QByteArray("hdr"), .reactions = {{200, QStringLiteral("+1")}, {300, QStringLiteral("ok")}},
        .linkPreviewUrl = QStringLiteral("https://a.example")};
    // Names conversation 9 itself, which must win over the 7 of the surrounding reply.
    const QByteArray plainHistoryItem = rec(1, u64(901)) + rec(2, u64(6)) + rec(3, u64(9)) + rec(4, u64(200)) + rec(5, u64(t1));
    HistoryMessage plainHistory{.messageId = 901, .seq = 6, .conversationId = 9, .senderUin = 200, .createdAt = at(t1)};

    // A call without a limit asks for 50. The reply ends its list with an item announcing 99 bytes
    // of which three follow; that item is dropped and the two before it are kept. The list comes
    // after tags 4 and 5, so reading must not depend on ascending tags.
    add("80 history, newest page", yields(RequestType::fetchHistory,
        requestId + rec(2, u64(7)) + rec(4, u16(50)),
        rec(2, u64(7)) + rec(4, u8(1)) + rec(5, u64(4)) + rec(3, item(fullHistoryItem) + item(plainHistoryItem) + u32(99) + txt("cut")),
        [](Client &c) { return MessagingRequests::fetchHistory(c, 7); },
        HistoryResult{{fullHistory, plainHistory}, true}));
    // A start at sequence 0 is written out as tag 3 and not mistaken for "no start given", which
    // the row above shows as a missing tag. A reply without a list is an empty page.
    add("80 history before seq 0, empty reply", yields(RequestType::fetchHistory,
        requestId + rec(2, u64(7)) + rec(4, u16(1)) + rec(3, u64(0)), rec(2, u64(7)),
        [](Client &c) { return MessagingRequests::fetchHistory(c, 7, 0, 1); }, HistoryResult{{}, false}));
    // A list of length 0 gives the same empty page as a missing list.
    add("81 has-more byte 2 is not set", yields(RequestType::fetchHistory,
        requestId + rec(2, u64(7)) + rec(4, u16(50)), rec(2, u64(7)) + rec(4, u8(2)) + rec(3, QByteArray()),
        [](Client &c) { return MessagingRequests::fetchHistory(c, 7); }, HistoryResult{{}, false}));
    // The conversation is required even for a page without messages.
    add("81 without its conversation", fails(RequestType::fetchHistory, requestId + rec(2, u64(7)) + rec(4, u16(50)),
        rec(4, u8(1)), [](Client &c) { return MessagingRequests::fetchHistory(c, 7); }, missingTag(2)));
    // A whole item that lacks a required tag fails the entire page, whereas the cut-off item
    // earlier is silently dropped.
    add("81 item without a message id", fails(RequestType::fetchHistory, requestId + rec(2, u64(7)) + rec(4, u16(50)),
        rec(2, u64(7)) + rec(3, item(rec(2, u64(5)) + rec(4, u64(100)) + rec(5, u64(t0)))),
        [](Client &c) { return MessagingRequests::fetchHistory(c, 7); }, missingTag(1)));
    // The same strictness reaches one level deeper: the message item is complete, but the reaction
    // inside it has no tag 2.
    add("81 reaction without its emoji", fails(RequestType::fetchHistory, requestId + rec(2, u64(7)) + rec(4, u16(50)),
        rec(2, u64(7)) + rec(3, item(plainHistoryItem + rec(16, item(rec(1, u64(200)))))),
        [](Client &c) { return MessagingRequests::fetchHistory(c, 7); }, missingTag(2)));

    // Shared by the successful and the failing edit, which differ just in their replies.
    const QByteArray editRequest = requestId + rec(2, u64(7)) + rec(3, u64(900)) + rec(4, txt("fixed"));
    // The preview fields are independent of one another: tag 23 alone gives a title while the
    // other four stay absent.
    add("96 edit", yields(RequestType::editMessage, editRequest,
        rec(3, u32(2)) + rec(4, u64(t1)) + rec(23, txt("T")),
        [](Client &c) { return MessagingRequests::editMessage(c, 7, 900, QStringLiteral("fixed")); },
        EditMessageAckResult{2, at(t1), std::nullopt, QStringLiteral("T"), std::nullopt, std::nullopt, std::nullopt}));
    add("97 reply without its edit version", fails(RequestType::editMessage, editRequest, rec(4, u64(t1)),
        [](Client &c) { return MessagingRequests::editMessage(c, 7, 900, QStringLiteral("fixed")); }, missingTag(3)));

    // The call takes the emoji before the message id, but the frame has the id in tag 3 and the
    // emoji in tag 4. The last tag is 0 for adding and 1 for removing.
    add("99 reaction added", completes(RequestType::updateReaction,
        requestId + rec(2, u64(7)) + rec(3, u64(900)) + rec(4, txt("👍")) + rec(5, u8(0)), QByteArray(),
        [](Client &c) { return MessagingRequests::updateReaction(c, 7, QStringLiteral("👍"), 900, false); }));
    // The reply holds a tag the client does not expect; the call must complete all the same.
    add("99 reaction removed", completes(RequestType::updateReaction,
        requestId + rec(2, u64(7)) + rec(3, u64(900)) + rec(4, txt("👍")) + rec(5, u8(1)), rec(9, txt("unread")),
        [](Client &c) { return MessagingRequests::updateReaction(c, 7, QStringLiteral("👍"), 900, true); }));

    // The ids are packed back to back into one 24-byte value, with no length in front of each,
    // unlike the embedded lists. The row is kept in a variable so that a push can be attached to
    // it.
    RequestGolden deletion = yields(RequestType::deleteMessages,
        requestId + rec(2, u64(7)) + rec(3, u64(1) + u64(2) + u64(3)) + rec(4, u8(1)), rec(3, u32(3)),
        [](Client &c) { return MessagingRequests::deleteMessages(c, 7, {1, 2, 3}, 1); }, quint32(3));
    // Sent before the reply while the request is pending. Its tag 3 is an eight-byte 100 where the
    // reply has the four-byte count 3, so taking it for the reply could not give the expected
    // result.
    deletion.pushFirst = std::pair<quint8, QByteArray>(129, rec(1, u64(7)) + rec(2, u64(1)) + rec(3, u64(100)) + rec(4, u64(t0))
                                                                 + rec(5, u8(1)));
    add("128 delete for everyone; the delete push does not end the wait", deletion);
    // An empty selection is still sent, with tag 3 present and of length 0.
    add("128 delete nothing", yields(RequestType::deleteMessages,
        requestId + rec(2, u64(7)) + rec(3, QByteArray()) + rec(4, u8(0)), rec(3, u32(0)),
        [](Client &c) { return MessagingRequests::deleteMessages(c, 7, {}, 0); }, quint32(0)));
    // An empty reply is no success here, because the count is required.
    add("132 reply without its count", fails(RequestType::deleteMessages,
        requestId + rec(2, u64(7)) + rec(3, u64(1)) + rec(4, u8(0)), QByteArray(),
        [](Client &c) { return MessagingRequests::deleteMessages(c, 7, {1}, 0); }, missingTag(3)));

    // One-way frames carry no request id, so tag 1 is the conversation here, where the numbered
    // requests have their id.
    add("36 delivery acknowledgement", oneWay(RequestType::messageAck, rec(1, u64(7)) + rec(2, u64(5)),
        [](Client &c) { MessagingRequests::sendMessageAck(c, 7, 5); }));
    add("37 read receipt", oneWay(RequestType::readReceipt, rec(1, u64(7)) + rec(2, u64(6)),
        [](Client &c) { MessagingRequests::sendReadReceipt(c, 7, 6); }));
    // The typing frames consist of the conversation alone; just the frame type tells start from
    // stop.
    add("64 typing started", oneWay(RequestType::typingStart, rec(1, u64(7)),
        [](Client &c) { MessagingRequests::sendTypingStart(c, 7); }));
    add("65 typing stopped", oneWay(RequestType::typingStop, rec(1, u64(7)),
        [](Client &c) { MessagingRequests::sendTypingStop(c, 7); }));

    // ---- contacts, conversations, profile ----
    const QByteArray userReply = rec(2, u64(200)) + rec(3, txt("Bo")) + rec(4, txt("bo")) + rec(7, txt("media/bo")) + rec(6, u8(1));
    // Tag 6 comes after tag 7 in this reply, which must not matter. The last two fields of the
    // record have no tag in a lookup reply and keep their defaults.
    add("68 look a user up", yields(RequestType::lookupUser, requestId + rec(2, u64(200)), userReply,
        [](Client &c) { return ContactRequests::lookupUser(c, 200); },
        ContactInfo{200, QStringLiteral("Bo"), QStringLiteral("bo"), QStringLiteral("media/bo"), true, false, std::nullopt}));
    // A search by name sends 0 as the user number and the text in tag 3. The leading blank and the
    // @ go out unchanged, so the client does not tidy the name. The reply's flag byte 2 reads as
    // false.
    add("68 look up by username", yields(RequestType::lookupUser, requestId + rec(2, u64(0)) + rec(3, txt(" @Bo")),
        rec(2, u64(200)) + rec(3, txt("Bo")) + rec(6, u8(2)),
        [](Client &c) { return ContactRequests::lookupUserByUsername(c, QStringLiteral(" @Bo")); },
        ContactInfo{200, QStringLiteral("Bo"), std::nullopt, std::nullopt, false, false, std::nullopt}));
    add("69 reply without a display name", fails(RequestType::lookupUser, requestId + rec(2, u64(200)), rec(2, u64(200)),
        [](Client &c) { return ContactRequests::lookupUser(c, 200); }, missingTag(3)));

    // Adding is sent as 1 and removing as 2 in tag 2, in front of the user number.
    add("70 add a contact", yields(RequestType::updateContact, requestId + rec(2, u8(1)) + rec(3, u64(200)), rec(4, u8(1)),
        [](Client &c) { return ContactRequests::updateContact(c, ContactRequests::addContact, 200); }, true));
    // A missing result is not an error but reads as false, in contrast to the missing tags that
    // make other calls fail.
    add("70 remove, reply without a result", yields(RequestType::updateContact,
        requestId + rec(2, u8(2)) + rec(3, u64(200)), QByteArray(),
        [](Client &c) { return ContactRequests::updateContact(c, ContactRequests::removeContact, 200); }, false));
    add("71 result byte 2 is not set", yields(RequestType::updateContact, requestId + rec(2, u8(1)) + rec(3, u64(200)),
        rec(4, u8(2)), [](Client &c) { return ContactRequests::updateContact(c, 1, 200); }, false));

    // Covers the three outcomes of the time in tag 5: t0 is kept, while 0 and -5 both come back as
    // absent. The flags in tags 4 and 6 are true for 1 and false for 2 or when missing.
    add("72 contact list", yields(RequestType::listContacts, requestId,
        rec(3, item(rec(1, u64(200)) + rec(2, txt("Bo")) + rec(3, txt("bo")) + rec(4, u8(1)) + rec(5, u64(t0)) + rec(6, u8(1))
                    + rec(7, txt("media/bo")))
                   + item(rec(1, u64(300)) + rec(2, txt("Cy")) + rec(4, u8(2)) + rec(5, u64(0)))
                   + item(rec(1, u64(400)) + rec(2, txt("Di")) + rec(5, be(quint64(-5), 8)))),
        [](Client &c) { return ContactRequests::listContacts(c); },
        QList<ContactInfo>{{200, QStringLiteral("Bo"), QStringLiteral("bo"), QStringLiteral("media/bo"), true, true, at(t0)},
                           {300, QStringLiteral("Cy"), std::nullopt, std::nullopt, false, false, std::nullopt},
                           {400, QStringLiteral("Di"), std::nullopt, std::nullopt, false, false, std::nullopt}}));
    // One incomplete contact fails the whole list.
    add("73 contact without a display name", fails(RequestType::listContacts, requestId, rec(3, item(rec(1, u64(200)))),
        [](Client &c) { return ContactRequests::listContacts(c); }, missingTag(2)));

    // The call takes the policy first and the user second; the frame has them the other way round.
    add("102 set call privacy", completes(RequestType::setCallPrivacyPolicy, requestId + rec(2, u64(200)) + rec(3, u8(2)),
        QByteArray(), [](Client &c) { return ContactRequests::setCallPrivacyPolicy(c, 2, 200); }));
    add("104 call privacy list", yields(RequestType::listCallPrivacyPolicies, requestId,
        rec(2, item(rec(1, u64(200)) + rec(2, u8(1))) + item(rec(1, u64(300)) + rec(2, u8(2)))),
        [](Client &c) { return ContactRequests::listCallPrivacyPolicies(c); },
        QList<CallPrivacyPolicyEntry>{{200, 1}, {300, 2}}));
    // A reply without tag 2 means an empty list, whereas an entry without its value, in the next
    // row, is an error.
    add("105 reply without a list", yields(RequestType::listCallPrivacyPolicies, requestId, QByteArray(),
        [](Client &c) { return ContactRequests::listCallPrivacyPolicies(c); }, QList<CallPrivacyPolicyEntry>{}));
    add("105 policy without its value", fails(RequestType::listCallPrivacyPolicies, requestId,
        rec(2, item(rec(1, u64(200)))), [](Client &c) { return ContactRequests::listCallPrivacyPolicies(c); }, missingTag(2)));

    // The two flags have opposite defaults: without tag 5 the first is false, and without tag 7
    // the last is true, as the entry for 8 shows. The byte 2 gives false for both, as in the entry
    // for 9. Tag 8 has no field and is skipped.
    add("185 roster", yields(RequestType::listConversations, requestId,
        rec(3, item(rec(1, u64(7)) + rec(2, u8(1)) + rec(3, txt("Team")) + rec(9, txt("media/t")) + rec(6, u8(2)) + rec(7, u8(0))
                    + rec(8, txt("extra")))
                   + item(rec(1, u64(8)) + rec(2, u8(0)) + rec(4, u64(200)) + rec(5, u8(1)))
                   + item(rec(1, u64(9)) + rec(2, u8(2)) + rec(5, u8(2)) + rec(7, u8(2)))),
        [](Client &c) { return ContactRequests::listConversations(c); },
        QList<ConversationRosterEntry>{{7, 1, QStringLiteral("Team"), std::nullopt, QStringLiteral("media/t"), false, 2, false},
                                       {8, 0, std::nullopt, 200, std::nullopt, true, std::nullopt, true},
                                       {9, 2, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, false}}));
    add("186 roster entry without its kind", fails(RequestType::listConversations, requestId, rec(3, item(rec(1, u64(7)))),
        [](Client &c) { return ContactRequests::listConversations(c); }, missingTag(2)));

    // The third field is false because the reply has no tag 4, so that tag is optional while the
    // peer in tag 3 is not.
    add("74 start a private conversation", yields(RequestType::startPm, requestId + rec(2, u64(200)),
        rec(2, u64(8)) + rec(3, u64(200)), [](Client &c) { return ContactRequests::startPm(c, 200); },
        StartPmResult{8, 200, false}));
    // Tag 4 is supplied here, which does not make up for the missing tag 3.
    add("75 reply without the peer", fails(RequestType::startPm, requestId + rec(2, u64(200)), rec(2, u64(8)) + rec(4, u8(1)),
        [](Client &c) { return ContactRequests::startPm(c, 200); }, missingTag(3)));
    add("187 delete a conversation", completes(RequestType::deleteConversation, requestId + rec(2, u64(8)), QByteArray(),
        [](Client &c) { return ContactRequests::deleteConversation(c, 8); }));
    // Fields that are not set write no tag, so the frame holds nothing about the name or the
    // avatar.
    add("176 profile, username only", completes(RequestType::updateProfile, requestId + rec(3, txt("ann")), QByteArray(),
        [](Client &c) { return ContactRequests::updateProfile(c, {.username = QStringLiteral("ann")}); }));
    // The tags go 2, 3, 5; there is no tag 4 in this request.
    add("176 profile, everything", completes(RequestType::updateProfile,
        requestId + rec(2, txt("Ann")) + rec(3, txt("ann")) + rec(5, txt("media/a")), QByteArray(),
        [](Client &c) {
            return ContactRequests::updateProfile(c, {QStringLiteral("Ann"), QStringLiteral("ann"), QStringLiteral("media/a")});
        }));
    // An update without a change is not suppressed: the frame still goes out, with the request id
    // alone.
    add("176 profile, nothing", completes(RequestType::updateProfile, requestId, QByteArray(),
        [](Client &c) { return ContactRequests::updateProfile(c, {}); }));

    // ---- groups and channels ----
    add("76 create a group", yields(RequestType::createGroup,
        requestId + rec(2, txt("Team")) + rec(3, item(u64(200)) + item(u64(300))),
        rec(2, u64(7)) + rec(3, txt("Team")) + rec(5, item(fullMemberItem) + item(plainMemberItem)),
        [](Client &c) { return GroupRequests::createGroup(c, {200, 300}, QStringLiteral("Team")); },
        CreateGroupResult{7, QStringLiteral("Team")}));
    // Creating a group without others sends an empty member list, and the reply may leave out its
    // own list in tag 5.
    add("76 create a group alone", yields(RequestType::createGroup, requestId + rec(2, txt("Solo")) + rec(3, QByteArray()),
        rec(2, u64(7)) + rec(3, txt("Solo")),
        [](Client &c) { return GroupRequests::createGroup(c, {}, QStringLiteral("Solo")); },
        CreateGroupResult{7, QStringLiteral("Solo")}));
    // The result has no place for members, yet they are decoded, so a faulty member still makes
    // the call fail.
    add("77 member without a display name", fails(RequestType::createGroup, requestId + rec(2, txt("T")) + rec(3, QByteArray()),
        rec(2, u64(7)) + rec(3, txt("T")) + rec(5, item(rec(1, u64(100)) + rec(3, u8(2)))),
        [](Client &c) { return GroupRequests::createGroup(c, {}, QStringLiteral("T")); }, missingTag(2)));
    // Tag 4 does not appear in the result but has to be there, as the next row shows.
    add("160 create a channel", yields(RequestType::createChannel, requestId + rec(2, txt("News")),
        rec(2, u64(9)) + rec(3, txt("News")) + rec(4, u32(1)),
        [](Client &c) { return GroupRequests::createChannel(c, QStringLiteral("News")); },
        CreateChannelResult{9, QStringLiteral("News")}));
    add("161 reply without tag 4", fails(RequestType::createChannel, requestId + rec(2, txt("News")),
        rec(2, u64(9)) + rec(3, txt("News")),
        [](Client &c) { return GroupRequests::createChannel(c, QStringLiteral("News")); }, missingTag(4)));

    // Request id, conversation 7 and user 200: the common start of the invite, remove, role and
    // policy requests for groups and channels.
    const QByteArray convAndMember = requestId + rec(2, u64(7)) + rec(3, u64(200));
    add("78 group invite", completes(RequestType::groupInvite, convAndMember, QByteArray(),
        [](Client &c) { return GroupRequests::groupInvite(c, 7, 200); }));
    add("86 group kick", completes(RequestType::groupKick, convAndMember, QByteArray(),
        [](Client &c) { return GroupRequests::groupKick(c, 7, 200); }));
    add("84 group leave", completes(RequestType::groupLeave, requestId + rec(2, u64(7)), QByteArray(),
        [](Client &c) { return GroupRequests::groupLeave(c, 7); }));
    // An empty avatar is written as an empty tag 4 to remove the picture. Leaving the tag out, as
    // sending a message does with empty texts, would lose that meaning.
    add("88 group avatar removed", completes(RequestType::groupUpdate, requestId + rec(2, u64(7)) + rec(4, QByteArray()),
        QByteArray(), [](Client &c) { return GroupRequests::groupUpdate(c, QString(), 7); }));
    // The role sits between the two ids in the call but comes last in the frame, so the 1 and the
    // 200 are easy to swap.
    add("92 group role", completes(RequestType::groupSetRole, convAndMember + rec(4, u8(1)), QByteArray(),
        [](Client &c) { return GroupRequests::groupSetRole(c, 7, 1, 200); }));
    // Values that are not given write no tag, so an absent one differs from an explicit false.
    add("94 group policy, neither value", completes(RequestType::groupSetMemberPolicy, convAndMember, QByteArray(),
        [](Client &c) { return GroupRequests::groupSetMemberPolicy(c, std::nullopt, std::nullopt, 7, 200); }));
    // Passing true and then false gives 0 in tag 4 and 1 in tag 5, so compare with these bytes
    // before reordering the arguments.
    add("94 group policy, both values", completes(RequestType::groupSetMemberPolicy,
        convAndMember + rec(4, u8(0)) + rec(5, u8(1)), QByteArray(),
        [](Client &c) { return GroupRequests::groupSetMemberPolicy(c, true, false, 7, 200); }));
    // The three items have all flags, no flags and flags of 2, and together they pin down how the
    // flag tags are read.
    add("90 group members", yields(RequestType::listGroupMembers, requestId + rec(2, u64(7)),
        rec(3, item(fullMemberItem) + item(plainMemberItem) + item(oddFlagsMemberItem)),
        [](Client &c) { return GroupRequests::listGroupMembers(c, 7); }, members));
    add("91 member without a role", fails(RequestType::listGroupMembers, requestId + rec(2, u64(7)),
        rec(3, item(rec(1, u64(100)) + rec(2, txt("Ann")))),
        [](Client &c) { return GroupRequests::listGroupMembers(c, 7); }, missingTag(3)));

    add("174 channel invite", completes(RequestType::channelInvite, convAndMember, QByteArray(),
        [](Client &c) { return GroupRequests::channelInvite(c, 7, 200); }));
    add("170 channel remove", completes(RequestType::channelRemoveMember, convAndMember, QByteArray(),
        [](Client &c) { return GroupRequests::channelRemoveMember(c, 7, 200); }));
    add("164 channel unsubscribe", completes(RequestType::channelUnsubscribe, requestId + rec(2, u64(7)), QByteArray(),
        [](Client &c) { return GroupRequests::channelUnsubscribe(c, 7); }));
    // Uses the same tags as the group avatar, under another request type.
    add("189 channel avatar", completes(RequestType::channelUpdate, requestId + rec(2, u64(7)) + rec(4, txt("media/c")),
        QByteArray(), [](Client &c) { return GroupRequests::channelUpdate(c, QStringLiteral("media/c"), 7); }));
    add("168 channel role", completes(RequestType::channelSetRole, convAndMember + rec(4, u8(2)), QByteArray(),
        [](Client &c) { return GroupRequests::channelSetRole(c, 7, 2, 200); }));
    // An explicit false is sent as a 0 byte and is not left out.
    add("172 channel policy, not banned", completes(RequestType::channelSetMemberPolicy, convAndMember + rec(4, u8(0)),
        QByteArray(), [](Client &c) { return GroupRequests::channelSetMemberPolicy(c, false, 7, 200); }));
    // A missing list is an empty one here too.
    add("166 channel members, none", yields(RequestType::listChannelMembers, requestId + rec(2, u64(7)), QByteArray(),
        [](Client &c) { return GroupRequests::listChannelMembers(c, 7); }, QList<GroupMember>{}));

    // ---- tasks ----
    add("180 tasks of every conversation, none", yields(RequestType::listTasks, requestId, QByteArray(),
        [](Client &c) { return TaskRequests::listTasks(c); }, QList<TaskConversationInfo>{}));
    // The conversation is an optional filter in tag 2. The reply mixes a full and a sparse task,
    // so values of the first must not carry over into the second.
    add("180 tasks of one conversation", yields(RequestType::listTasks, requestId + rec(2, u64(7)),
        rec(2, item(taskRecord(true)) + item(taskRecord(false))),
        [](Client &c) { return TaskRequests::listTasks(c, 7); }, QList<TaskConversationInfo>{task(true), task(false)}));
    // A description of three blanks counts as none, so no tag 5 is written.
    add("178 create a task, required values only", yields(RequestType::createTask,
        requestId + rec(2, u64(7)) + rec(4, txt("Ship it")), taskRecord(false),
        [](Client &c) {
            return TaskRequests::createTask(c, {.parentConversationId = 7, .title = QStringLiteral("Ship it"),
                                                .description = QStringLiteral("   ")});
        },
        task(false)));
    // Blanks and the line break around the description are removed, which turns "  all of it \n"
    // into "all of it". The frame has the assignee in tag 3, before the title, although the record
    // has the title first.
    add("178 create a task with everything", yields(RequestType::createTask,
        requestId + rec(2, u64(7)) + rec(3, u64(200)) + rec(4, txt("Ship it")) + rec(5, txt("all of it"))
            + rec(6, be(quint64(-1500), 8)) + rec(7, u64(42)),
        taskRecord(true),
        [](Client &c) {
            return TaskRequests::createTask(c, {7, QStringLiteral("Ship it"), 200, QStringLiteral("  all of it \n"), at(-1500), 42});
        },
        task(true)));
    // The update time in tag 10 is there and must not stand in for the creation time.
    add("179 task without its creation time", fails(RequestType::createTask, requestId + rec(2, u64(7)) + rec(4, txt("x")),
        rec(1, u64(501)) + rec(2, u64(7)) + rec(3, txt("x")) + rec(4, u64(100)) + rec(6, u8(0)) + rec(10, u64(t0)),
        [](Client &c) { return TaskRequests::createTask(c, {.parentConversationId = 7, .title = QStringLiteral("x")}); },
        missingTag(9)));
    add("182 task status", yields(RequestType::updateTaskStatus, requestId + rec(2, u64(501)) + rec(3, u8(2)),
        taskRecord(false), [](Client &c) { return TaskRequests::updateTaskStatus(c, 501, 2); }, task(false)));
    // Asks for status 3 but the reply says 2, and the expected task has 2: the result comes from
    // the reply and not from the request. The assignee is written just when it is given.
    add("182 task status and assignee", yields(RequestType::updateTaskStatus,
        requestId + rec(2, u64(501)) + rec(3, u8(3)) + rec(4, u64(200)), taskRecord(true),
        [](Client &c) { return TaskRequests::updateTaskStatus(c, 501, 3, 200); }, task(true)));

    // ---- calls and group voice rooms ----
    const QByteArray startRequest = requestId + rec(2, u64(8)) + rec(3, u8(2));
    // The media type video is sent and received as 2.
    add("149 start a call", yields(RequestType::startCall, startRequest,
        rec(2, txt("call-1")) + rec(3, u64(8)) + rec(4, u64(200)) + rec(5, u8(2)) + rec(6, u64(t0)),
        [](Client &c) { return CallRequests::startCall(c, 8, CallMediaType::video); },
        CallStartResult{QStringLiteral("call-1"), 8, 200, CallMediaType::video, at(t0)}));
    add("150 reply without its start time", fails(RequestType::startCall, startRequest,
        rec(2, txt("call-1")) + rec(3, u64(8)) + rec(4, u64(200)) + rec(5, u8(2)),
        [](Client &c) { return CallRequests::startCall(c, 8, CallMediaType::video); }, missingTag(6)));
    // Shared by the two rows that accept a call; accepting is the 1 in tag 3.
    const QByteArray actionRequest = requestId + rec(2, txt("call-1")) + rec(3, u8(1));
    add("151 accept a call", yields(RequestType::callAction, actionRequest,
        rec(2, txt("call-1")) + rec(3, u8(1)) + rec(4, u64(t1)),
        [](Client &c) { return CallRequests::callAction(c, CallAction::accept, QStringLiteral("call-1")); },
        CallActionResult{at(t1)}));
    // The result holds nothing but the time, yet the reply must also name the call it belongs to.
    add("152 reply without the call", fails(RequestType::callAction, actionRequest, rec(3, u8(1)) + rec(4, u64(t1)),
        [](Client &c) { return CallRequests::callAction(c, CallAction::accept, QStringLiteral("call-1")); }, missingTag(2)));
    // Tag 3 is 1 here, and the same reply also serves the candidate row, which sends type 3; so
    // the type in the reply is not compared with the one requested.
    const QByteArray signalReply = rec(2, txt("call-1")) + rec(3, u8(1)) + rec(4, u64(t1));
    add("154 offer", yields(RequestType::sendCallSignal,
        requestId + rec(2, txt("call-1")) + rec(3, u8(1)) + rec(4, txt("v=0")), signalReply,
        [](Client &c) { return CallRequests::sendCallSignal(c, QStringLiteral("call-1"), CallSignalType::offer, {.sdp = QStringLiteral("v=0")}); },
        CallSignalResult{}));
    // Line number 0 is a real value and has to be written as tag 7. Without a session description
    // there is no tag 4.
    add("154 ICE candidate on line 0", yields(RequestType::sendCallSignal,
        requestId + rec(2, txt("call-1")) + rec(3, u8(3)) + rec(5, txt("candidate:1")) + rec(6, txt("0")) + rec(7, u16(0)),
        signalReply,
        [](Client &c) {
            return CallRequests::sendCallSignal(c, QStringLiteral("call-1"), CallSignalType::iceCandidate,
                                                {std::nullopt, QStringLiteral("candidate:1"), QStringLiteral("0"), 0});
        },
        CallSignalResult{}));
    // With an empty set of details the frame ends after the signal type.
    add("155 reply without its time", fails(RequestType::sendCallSignal,
        requestId + rec(2, txt("call-1")) + rec(3, u8(2)), rec(2, txt("call-1")) + rec(3, u8(2)),
        [](Client &c) { return CallRequests::sendCallSignal(c, QStringLiteral("call-1"), CallSignalType::answer, {}); }, missingTag(4)));

    // The room id in the access record repeats the one from tag 2, as the four media tags do not
    // contain it.
    add("192 create a room with media access", yields(RequestType::createGroupCallRoom, requestId + rec(2, u64(7)),
        roomReply + mediaTags, [](Client &c) { return CallRequests::createGroupCallRoom(c, 7); },
        GroupCallRoomResult{QStringLiteral("room-1"), 7, QStringLiteral("Team"), at(t0), 3,
                            GroupCallMediaAccess{QStringLiteral("room-1"), QStringLiteral("wss://media.example"), QStringLiteral("tok")}}));
    // The count is missing although the media tags are complete, and the call still fails.
    add("193 reply without its participant count", fails(RequestType::createGroupCallRoom, requestId + rec(2, u64(7)),
        rec(2, txt("room-1")) + rec(3, u64(7)) + rec(4, txt("Team")) + rec(5, u64(t0)) + mediaTags,
        [](Client &c) { return CallRequests::createGroupCallRoom(c, 7); }, missingTag(6)));
    add("194 join with media access", yields(RequestType::joinGroupCallRoom, requestId + rec(2, txt("room-1")),
        participantReply + mediaTags, [](Client &c) { return CallRequests::joinGroupCallRoom(c, QStringLiteral("room-1")); },
        GroupCallParticipantResult{QStringLiteral("room-1"), 7, 2, at(t1),
                                   GroupCallMediaAccess{QStringLiteral("room-1"), QStringLiteral("wss://media.example"), QStringLiteral("tok")}}));
    // Tag 10 is missing, so the access is absent as a whole; the join itself succeeds and does not
    // report an error.
    add("195 three of four media tags give no access", yields(RequestType::joinGroupCallRoom, requestId + rec(2, txt("room-1")),
        participantReply + rec(7, txt("wss://media.example")) + rec(8, txt("tok")) + rec(9, txt("x")),
        [](Client &c) { return CallRequests::joinGroupCallRoom(c, QStringLiteral("room-1")); },
        GroupCallParticipantResult{QStringLiteral("room-1"), 7, 2, at(t1), std::nullopt}));
    // The server sends all four media tags, but someone who has left a room gets no access from
    // them.
    add("196 leave keeps no media access", yields(RequestType::leaveGroupCallRoom, requestId + rec(2, txt("room-1")),
        participantReply + mediaTags, [](Client &c) { return CallRequests::leaveGroupCallRoom(c, QStringLiteral("room-1")); },
        GroupCallParticipantResult{QStringLiteral("room-1"), 7, 2, at(t1), std::nullopt}));
    add("198 end a room", yields(RequestType::endGroupCallRoom, requestId + rec(2, txt("room-1")), participantReply,
        [](Client &c) { return CallRequests::endGroupCallRoom(c, QStringLiteral("room-1")); },
        GroupCallParticipantResult{QStringLiteral("room-1"), 7, 2, at(t1), std::nullopt}));
    add("199 reply without its participant count", fails(RequestType::endGroupCallRoom, requestId + rec(2, txt("room-1")),
        rec(2, txt("room-1")) + rec(3, u64(7)) + rec(4, u64(t1)),
        [](Client &c) { return CallRequests::endGroupCallRoom(c, QStringLiteral("room-1")); }, missingTag(5)));
    add("202 a live room", yields(RequestType::syncGroupCallRoom, requestId + rec(2, u64(7)), rec(3, u8(1)),
        [](Client &c) { return CallRequests::syncGroupCallRoom(c, 7); }, true));
    // Here too a flag counts as set for the value 1 and not for other non-zero bytes.
    add("203 flag 2 is no live room", yields(RequestType::syncGroupCallRoom, requestId + rec(2, u64(7)), rec(3, u8(2)),
        [](Client &c) { return CallRequests::syncGroupCallRoom(c, 7); }, false));
    // Unlike the missing contact result, which reads as false, a missing flag is an error here.
    add("203 reply without its flag", fails(RequestType::syncGroupCallRoom, requestId + rec(2, u64(7)), QByteArray(),
        [](Client &c) { return CallRequests::syncGroupCallRoom(c, 7); }, missingTag(3)));
    return rows;
}

} // namespace

class TestRequestGoldens : public QObject
{
    Q_OBJECT

private:
    // Filled once before the rows are listed and not changed afterwards, so positions in it stay
    // valid for the whole run.
    std::vector<std::pair<const char *, RequestGolden>> _rows;

private Q_SLOTS:
    // Qt Test calls this before the data function below, which needs the finished table to list
    // its rows.
    void initTestCase() { _rows = goldens(); }

    void everyRequestAndReply_data()
    {
        // The column holds a position and not the row itself, because a data column needs a type
        // known to the meta-object system.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(_rows.size()); ++i) {
            QTest::newRow(_rows[size_t(i)].first) << i;
        }
    }

    void everyRequestAndReply()
    {
        QFETCH(int, row);
        const RequestGolden &golden = _rows[size_t(row)].second;

        // Declared before the client, so it is destroyed after it. A server of its own also gives
        // each row a new connection, on which the first request has id 1.
        DevServer server;
        QVERIFY(server.listen());
        // One-way frames get no script. For the others it is set before the client connects, so
        // the answer is ready when the request arrives.
        if (golden.replyType) {
            const quint8 replyType = *golden.replyType;
            const QByteArray reply = golden.reply;
            const auto pushFirst = golden.pushFirst;
            // The handler captures copies of what it sends, so it does not depend on the table. A
            // push, if there is one, is sent first to arrive while the request is still waiting.
            server.script(golden.requestType, [replyType, reply, pushFirst](ServerConnection &connection, const ProtocolFrame &) {
                if (pushFirst) {
                    connection.sendFrame(pushFirst->first, pushFirst->second);
                }
                connection.sendFrame(replyType, reply);
            });
        }
        auto client = TestAsync::run(TalvoProtocolClient::connect(server.endpoint(), TestTls::clientConfiguration()));
        ServerConnection *connection = server.lastConnection();

        // Blocks until the call has its result or its exception; a one-way send returns directly.
        const QString outcome = golden.run(*client);
        QVERIFY2(outcome.isEmpty(), qPrintable(outcome));

        // A marker ping answered means every frame the client wrote before it has arrived.
        const QByteArray marker = connection->sendMarkerPing();
        QTRY_VERIFY(connection->hasPong(marker));
        QList<QByteArray> sent;
        for (const auto &frame : connection->receivedFrames()) {
            // The filter leaves out frames of other types, such as the answer to the marker ping.
            if (frame.type == golden.requestType) {
                sent << frame.payload;
            }
        }
        if (golden.request) {
            // The count is checked first, so that first() is not called on an empty list and a
            // frame sent twice is noticed.
            QCOMPARE(sent.size(), 1);
            // Compared as spaced hex so that a failure shows readable bytes.
            QCOMPARE(sent.first().toHex(' '), golden.request->toHex(' '));
        } else {
            QCOMPARE(sent.size(), 0);
        }
        // Holds for the failing rows too: a faulty reply fails its own call but leaves the
        // connection usable.
        QVERIFY(client->isOpen());
        TestAsync::run(client->close());
    }
};

// The include after it supplies the meta-object code for the test class, which is defined in this
// source file.
TALVO_TEST_GUILESS_MAIN(TestRequestGoldens)
#include "tst_requestgoldens.moc"
