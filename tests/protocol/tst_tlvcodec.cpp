/*
 * Fixes the wire format at the level of single bytes. A record is a 2-byte tag, a 4-byte
 * big-endian length and the value, and tlvDecode() turns a payload into a map of views that
 * TlvValue then reads as typed values. Structural errors raise FormatException, while values of
 * the wrong size and missing required tags raise TalvoProtocolException with code 8. Embedded
 * lists are the lenient exception, where a damaged tail is ignored.
 */
#include "WireFixtures.h"
#include "platform/FormatException.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <functional>

using namespace WireFixtures;

namespace {

using Read = std::function<void(QByteArrayView)>;

} // namespace

// Tests share no state. Payloads are kept in named variables wherever a map outlives the call,
// since the map points into them.
class TestTlvCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesRecordsInListOrderWithBigEndianHeaders()
    {
        // Tags 0x0102, 7 and 1 are out of numeric order on purpose: the encoder must not sort
        // them. The empty value still gets a full six-byte header.
        const QByteArray payload = tlvEncode({{0x0102, hex("aa")}, {7, QByteArray()}, {1, hex("0000 0001")}});
        QCOMPARE(payload, hex("0102 00000001 aa" "0007 00000000" "0001 00000004 00000001"));
        QCOMPARE(tlvEncode({}), QByteArray());
    }

    void decodesViewsIntoThePayload()
    {
        // Records come as 9, 3, 1, but tags() below lists them ascending.
        const QByteArray payload = hex("0009 00000002 beef" "0003 00000000" "0001 00000001 07");
        const TlvMap map = tlvDecode(payload);
        QCOMPARE(map.size(), 3);
        QCOMPARE(map.tags(), (QList<quint16>{1, 3, 9}));
        QCOMPARE(map.value(9)->toByteArray(), hex("beef"));
        // A tag with length 0 is present with an empty view, whereas tag 2, absent from the
        // payload, gives no value at all.
        QVERIFY(map.value(3)->isEmpty());
        QCOMPARE(TlvValue::readString(*map.value(3)), QString());
        QVERIFY(!map.value(2));
        // Offset 6 is the first byte after the header of the first record. The payload must
        // therefore stay alive and unchanged while the map is in use.
        QCOMPARE(static_cast<const void *>(map.value(9)->data()), static_cast<const void *>(payload.constData() + 6)); // a view, not a copy
        QVERIFY(tlvDecode(QByteArray()).isEmpty());
    }

    void rejectsMalformedPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("message");
        // The first seven bytes form a complete record, so the error comes from the leftover byte
        // and not from the start.
        QTest::newRow("header cut after 1 byte") << hex("0001 00000001 07" "00") << "Truncated TLV header";
        QTest::newRow("header cut after 5 bytes") << hex("0001 00000001 07" "0002 000000") << "Truncated TLV header";
        QTest::newRow("value runs past the end") << hex("0001 00000003 0707") << "TLV value exceeds payload bounds";
        // This length has the top bit set and would turn negative in a signed 32-bit integer,
        // which could slip past a plain upper bound check.
        QTest::newRow("length of 2^31 or more") << hex("0001 80000000 07") << "TLV value exceeds payload bounds";
        QTest::newRow("length of 2^32-1") << hex("0001 ffffffff") << "TLV value exceeds payload bounds";
        QTest::newRow("repeated tag") << hex("0007 00000001 01" "0007 00000001 02") << "Duplicate TLV tag: 7";
        // The repeats are not neighbours, so comparing with just the previous tag would miss them.
        QTest::newRow("repeated tag out of order") << hex("0009 00000000" "0007 00000000" "0009 00000000") << "Duplicate TLV tag: 9";
        // The record is both too long and a repeat. The bounds error wins, so the length is
        // checked before the tag is looked up.
        QTest::newRow("cut record repeating a tag") << hex("0007 00000001 01" "0007 00000002 02") << "TLV value exceeds payload bounds";
    }

    void rejectsMalformedPayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, message);
        try {
            tlvDecode(payload);
            QFAIL("decoded");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void readsNumbersOfExactWidth()
    {
        QCOMPARE(TlvValue::readUint8(hex("ff")), quint8(255));
        QCOMPARE(TlvValue::readUint16(hex("fffe")), quint16(0xfffe));
        QCOMPARE(TlvValue::readUint32(hex("ffffffff")), quint32(0xffffffff));
        // The unsigned reader returns a signed 64-bit number with the same bits, so values from
        // 2^63 upwards come out negative.
        QCOMPARE(TlvValue::readUint64(hex("ffffffffffffffff")), qint64(-1)); // same bits
        QCOMPARE(TlvValue::readInt64(hex("fffffffffffffffe")), qint64(-2));
        // Writers keep the low bits and drop the rest: 0x12345 becomes 2345, and 0x100000002
        // becomes 00000002.
        QCOMPARE(TlvValue::uint16(0x12345), hex("2345"));
        QCOMPARE(TlvValue::uint32(0x1'0000'0002ULL), hex("00000002"));
        QCOMPARE(TlvValue::uint64(0x0102030405060708ULL), hex("0102030405060708"));
        QCOMPARE(TlvValue::readFlag(hex("01")), true);
        QCOMPARE(TlvValue::readFlag(hex("02")), false);
        QCOMPARE(TlvValue::readFlag(hex("00")), false);
    }

    void rejectsValuesOfTheWrongWidth_data()
    {
        QTest::addColumn<Read>("read");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty 8-bit") << Read([](QByteArrayView v) { TlvValue::readUint8(v); }) << QByteArray();
        QTest::newRow("2-byte flag") << Read([](QByteArrayView v) { TlvValue::readFlag(v); }) << hex("0100");
        QTest::newRow("1-byte 16-bit") << Read([](QByteArrayView v) { TlvValue::readUint16(v); }) << hex("01");
        QTest::newRow("5-byte 32-bit") << Read([](QByteArrayView v) { TlvValue::readUint32(v); }) << hex("0000000001");
        QTest::newRow("7-byte 64-bit") << Read([](QByteArrayView v) { TlvValue::readUint64(v); }) << hex("00000000000001");
        QTest::newRow("9-byte 64-bit") << Read([](QByteArrayView v) { TlvValue::readUint64(v); }) << hex("000000000000000001");
        QTest::newRow("7-byte time") << Read([](QByteArrayView v) { TlvValue::readTime(v); }) << hex("00000000000001");
        // One millisecond above 8,640,000,000,000,000. The width is right here, so it is the range
        // check that must refuse it.
        QTest::newRow("time beyond the date range") << Read([](QByteArrayView v) { TlvValue::readTime(v); }) << hex("001eb208c2dc0001");
        QTest::newRow("15-byte device id") << Read([](QByteArrayView v) { TlvValue::bytesToUuid(v); }) << QByteArray(15, 'x');
        // Twelve bytes hold one whole number and half of another. The length has to be a multiple
        // of 8.
        QTest::newRow("12-byte uint64 list") << Read([](QByteArrayView v) { TlvValue::parseUint64List(v); }) << QByteArray(12, 'x');
    }

    void rejectsValuesOfTheWrongWidth()
    {
        QFETCH(Read, read);
        QFETCH(QByteArray, value);
        try {
            read(value);
            QFAIL("read");
        } catch (const TalvoProtocolException &e) {
            // Just the code is compared, because the messages differ between the readers.
            QCOMPARE(e.code(), std::optional<int>(8));
        }
    }

    void readsTimesAsLocalDateTimes()
    {
        const QDateTime time = TlvValue::readTime(TlvValue::int64(1'700'000'000'123));
        QCOMPARE(time.toMSecsSinceEpoch(), 1'700'000'000'123);
        QCOMPARE(time.timeSpec(), Qt::LocalTime);
        // Times before 1970 are negative and valid. The next check uses the lowest accepted value,
        // so the lower limit is inclusive.
        QCOMPARE(TlvValue::readTime(TlvValue::int64(-1)).toMSecsSinceEpoch(), -1);
        QCOMPARE(TlvValue::readTime(TlvValue::int64(-8'640'000'000'000'000)).toMSecsSinceEpoch(), -8'640'000'000'000'000);
    }

    void readsTextLeniently()
    {
        QCOMPARE(TlvValue::readString(TlvValue::string(QStringLiteral("Привет 👋"))), QStringLiteral("Привет 👋"));
        // Bad UTF-8 does not throw. The stray ff and the c3 cut off from its second byte each
        // become U+FFFD, and the letters around them survive.
        QCOMPARE(TlvValue::readString(hex("61 ff 62 c3")), QStringLiteral("a\uFFFDb\uFFFD"));
    }

    void convertsDeviceIds()
    {
        // Upper-case digits are accepted, and converting back gives lower case with the usual
        // hyphens.
        const QByteArray bytes = TlvValue::uuidToBytes(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
        QCOMPARE(bytes, hex("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
        QCOMPARE(TlvValue::uuidToBytes(QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9")), bytes);
        QCOMPARE(TlvValue::bytesToUuid(bytes), QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
        // Hyphens are ignored wherever they stand, so what counts is that 32 hex digits remain.
        QCOMPARE(TlvValue::bytesToUuid(TlvValue::uuidToBytes(QStringLiteral("--0a1b2c3d4e5f6071-8293a4b5c6d7e8f9-"))),
                 QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
        // These have 31 digits, 33 digits, and 32 characters with a "g" at the end, so both the
        // count and the alphabet are checked.
        for (const QString &bad : {QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f"), QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f90"),
                                  QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8fg")}) {
            try {
                TlvValue::uuidToBytes(bad);
                QFAIL(qPrintable(bad));
            } catch (const TalvoProtocolException &e) {
                QCOMPARE(e.message(), QStringLiteral("Invalid UUID string."));
                QCOMPARE(e.code(), std::optional<int>(8));
            }
        }
        try {
            TlvValue::bytesToUuid(QByteArray(17, 'x'));
            QFAIL("17 bytes");
        } catch (const TalvoProtocolException &e) {
            QCOMPARE(e.message(), QStringLiteral("Server returned an invalid UUID payload."));
        }
    }

    void walksEmbeddedLists()
    {
        // Items have a 4-byte length and no tag. The empty item in the middle must survive as an
        // item of its own.
        const QByteArray list = TlvValue::encodeEmbeddedList({hex("aa"), QByteArray(), hex("bbcc")});
        QCOMPARE(list, hex("00000001 aa" "00000000" "00000002 bbcc"));
        auto items = TlvValue::parseEmbeddedList(list);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[2].toByteArray(), hex("bbcc"));

        // The last item claims five bytes and two are left. The three complete items before it are
        // still returned.
        QCOMPARE(TlvValue::parseEmbeddedList(list + hex("00000005 aabb")).size(), 3); // cut-off last item dropped
        QCOMPARE(TlvValue::parseEmbeddedList(list + hex("0000")).size(), 3);          // short tail ignored
        QCOMPARE(TlvValue::parseEmbeddedList(hex("000000")).size(), 0);
        // A length of 2^32-1 with one byte left must end the walk and not wrap around.
        QCOMPARE(TlvValue::parseEmbeddedList(hex("ffffffff 00")).size(), 0);
        QCOMPARE(TlvValue::parseEmbeddedList(QByteArrayView()).size(), 0);
    }

    void walksListsOf64BitNumbers()
    {
        // The -1 checks that the sign survives the trip through eight unsigned bytes.
        const QList<qint64> ids{1, -1, 0x0102030405060708};
        const QByteArray value = TlvValue::encodeUint64List(ids);
        QCOMPARE(value.size(), 24);
        QCOMPARE(TlvValue::parseUint64List(value), ids);
        QCOMPARE(TlvValue::parseUint64List(QByteArray()), QList<qint64>{});
        try {
            // Unlike embedded lists, a list of numbers with a broken tail is refused as a whole.
            TlvValue::parseUint64List(QByteArray(12, 0));
            QFAIL("12 bytes");
        } catch (const TalvoProtocolException &e) {
            QCOMPARE(e.message(), QStringLiteral("Server returned an invalid uint64 list payload."));
            QCOMPARE(e.code(), std::optional<int>(8));
        }
    }

    void decodesNestedValuesWithoutCopying()
    {
        const QByteArray inner = tlvEncode({{1, hex("01")}, {4, TlvValue::string(QStringLiteral("Title"))}});
        const QByteArray payload = tlvEncode({{5, TlvValue::uint64(9)}, {6, inner}});
        const TlvMap outer = tlvDecode(payload);
        const TlvMap nested = outer.nested(*outer.value(6));
        QCOMPARE(nested.required(4, TlvValue::readString), QStringLiteral("Title"));
        // The offset adds up the bytes before the text: 14 for record 5, 6 for the header of
        // record 6, 7 for inner record 1 and 6 for the header of inner record 4, 33 in total.
        QCOMPARE(static_cast<const void *>(nested.value(4)->data()), static_cast<const void *>(payload.constData() + 14 + 6 + 7 + 6));

        const QByteArray elsewhere = inner; // a value from another buffer is copied, not misread
        // The bytes lie outside the buffer of the outer map, so an offset into that buffer would
        // point at the wrong data.
        QCOMPARE(outer.nested(QByteArrayView(elsewhere)).required(1, TlvValue::readUint8), quint8(1));
    }

    void reportsMissingRequiredFields()
    {
        const TlvMap map = tlvDecode(tlvEncode({{1, TlvValue::uint64(5)}}));
        QCOMPARE(map.required(1, TlvValue::readUint64), 5);
        // For the same kind of absent tag, optional() returns nullopt where required() throws and
        // names the tag.
        QCOMPARE(map.optional(2, TlvValue::readUint64), std::nullopt);
        try {
            map.required(12, TlvValue::readUint64);
            QFAIL("found");
        } catch (const TalvoProtocolException &e) {
            QCOMPARE(e.message(), QStringLiteral("Server response is missing required tag 12."));
            QCOMPARE(e.code(), std::optional<int>(8));
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestTlvCodec)
#include "tst_tlvcodec.moc"
