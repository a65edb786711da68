/*
 * Checks both directions of the frame format: ProtocolFrame::encode against bytes written as hex,
 * and FrameReader against streams cut in odd places and against bad headers. A frame is a
 * four-byte length with the highest byte first, a type byte, a flags byte and the payload, and the
 * length counts the payload plus 2. FrameReader is filled with append and drained with next, which
 * gives nothing until a frame is whole and keeps throwing once the framing is broken.
 */
#include "WireFixtures.h"
#include "protocol/FrameReader.h"
#include "protocol/TalvoProtocolException.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace WireFixtures;

namespace {

// Writes whatever length and flags it is given, so the tests can make headers that encode would
// not produce.
QByteArray frameHeader(quint32 length, quint8 type, quint8 flags)
{
    QByteArray out(6, 0);
    out[0] = char(length >> 24);
    out[1] = char(length >> 16);
    out[2] = char(length >> 8);
    out[3] = char(length);
    out[4] = char(type);
    out[5] = char(flags);
    return out;
}

} // namespace

class TestFrameReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheWireForm()
    {
        QCOMPARE(ProtocolFrame::encode(33, hex("aabb")), hex("00000004 21 00 aabb"));
        QCOMPARE(ProtocolFrame::encode(5, QByteArray()), hex("00000002 05 00"));
        // 32764 payload bytes make a length of 32766, the largest allowed, and the four length
        // bytes bring the total to 32770. One more payload byte is refused.
        QCOMPARE(ProtocolFrame::encode(1, QByteArray(32'764, 'x')).size(), 32'770);
        try {
            ProtocolFrame::encode(1, QByteArray(32'765, 'x'));
            QFAIL("oversized frame encoded");
        } catch (const TalvoProtocolException &e) {
            QCOMPARE(e.message(), QStringLiteral("Client attempted to send an oversized frame."));
            QCOMPARE(e.code(), std::optional<int>(8));
        }
    }

    void cutsFramesOutOfAnyChunking()
    {
        // The three frames take 7, 8 and 6 bytes. Bytes 0 to 11 hold the first and five bytes of
        // the second, bytes 12 to 14 complete the second, and the third starts at byte 15.
        const QByteArray stream = ProtocolFrame::encode(2, hex("01")) + ProtocolFrame::encode(35, hex("0203")) + ProtocolFrame::encode(4, QByteArray());
        FrameReader reader;
        reader.append(stream.left(8 + 4)); // two whole frames... minus the second's last byte
        QCOMPARE(reader.next(), (ProtocolFrame{2, 0, hex("01")}));
        QVERIFY(!reader.next());
        reader.append(stream.mid(12, 3)); // the second's last byte and half the third's length
        QCOMPARE(reader.next(), (ProtocolFrame{35, 0, hex("0203")}));
        QVERIFY(!reader.next());
        reader.append(stream.mid(15));
        QCOMPARE(reader.next(), (ProtocolFrame{4, 0, QByteArray()}));
        QVERIFY(!reader.next());
        QCOMPARE(reader.bufferedBytes(), 0);

        FrameReader bytewise;
        QList<quint8> types;
        for (const char byte : stream) {
            bytewise.append(QByteArrayView(&byte, 1));
            while (auto frame = bytewise.next()) {
                types << frame->type;
            }
        }
        QCOMPARE(types, (QList<quint8>{2, 35, 4}));
    }

    void acceptsTheLargestFrame()
    {
        FrameReader reader;
        reader.append(frameHeader(32'766, 7, 0) + QByteArray(32'764, 'p'));
        QCOMPARE(reader.next()->payload.size(), 32'764);
    }

    void rejectsBrokenFramingForGood_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A length has to cover at least the type and flags bytes, so 0 and 1 are invalid. The
        // header alone is enough for the error.
        QTest::newRow("length 0") << frameHeader(0, 1, 0) << "Server sent an invalid frame header.";
        QTest::newRow("length 1") << frameHeader(1, 1, 0) << "Server sent an invalid frame header.";
        QTest::newRow("length 32767") << frameHeader(32'767, 1, 0) << "Server sent an oversized frame.";
        // Read as a signed number this would be -1 and count as too short; it has to be treated as
        // too large.
        QTest::newRow("length 2^32-1") << frameHeader(0xffffffff, 1, 0) << "Server sent an oversized frame.";
        // Only the value 1 gets the message about compression; 3, which has the same bit set along
        // with another, counts as unsupported.
        QTest::newRow("flags 1") << frameHeader(2, 1, 1) << "Compressed frames are not supported yet.";
        QTest::newRow("flags 2") << frameHeader(2, 1, 2) << "Server sent unsupported frame flags.";
        QTest::newRow("flags 3") << frameHeader(2, 1, 3) << "Server sent unsupported frame flags.";
        QTest::newRow("flags 0x80") << frameHeader(2, 1, 0x80) << "Server sent unsupported frame flags.";
    }

    void rejectsBrokenFramingForGood()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        FrameReader reader;
        reader.append(ProtocolFrame::encode(9, hex("01")) + bytes);
        QCOMPARE(reader.next()->type, quint8(9)); // frames before the fault still count
        // The second round comes after a good frame was appended and must fail alike: the reader
        // does not search for the next frame start.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                reader.next();
                QFAIL("no framing error");
            } catch (const TalvoProtocolException &e) {
                QCOMPARE(e.message(), message);
                QCOMPARE(e.code(), std::optional<int>(8));
            }
            reader.append(ProtocolFrame::encode(9, hex("01"))); // nothing after the fault is read
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestFrameReader)
#include "tst_framereader.moc"
