/*
 * Checks the parts of end-to-end messaging that turn values into bytes, numbers or decisions
 * without a database: the payload encoding, encrypted media blobs, safety numbers, the security
 * state of a conversation and the choice of target devices. Most tests are driven by data rows
 * that pin exact bytes, digits or flags, so a change in a format shows up as a failed row.
 * Randomness comes from a generator seeded by a name, which makes encryption repeatable. Sessions
 * are built in memory with just the fields these functions need.
 */
#include "crypto/CryptoAuthenticationException.h"
#include "e2e/ConversationSecuritySnapshot.h"
#include "e2e/E2eConversationSecurity.h"
#include "e2e/E2eConversationTargets.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2ePmPayload.h"
#include "e2e/E2eSafetyNumber.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "support/SeededRandom.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped character in an
// expected value shortens it instead of raising an error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Without a key, the session gets 32 bytes of its device id's first character, so the id must not
// be empty. Ids such as b1 and b2 would then share a key, and tests that need different ones pass
// them in.
StoredRatchetSession sessionWith(const QString &deviceId, const QString &uin, QByteArray identityKey = {})
{
    StoredRatchetSession session;
    session.peerDeviceId = deviceId;
    session.peerUserUin = uin;
    session.peerIdentityKey = identityKey.isEmpty() ? QByteArray(32, deviceId.at(0).toLatin1()) : identityKey;
    return session;
}

// Keeps the order of the sessions, so comparing the result checks sorting as well as membership.
QStringList deviceIds(const QList<StoredRatchetSession> &sessions)
{
    QStringList ids;
    for (const StoredRatchetSession &session : sessions)
        ids.append(session.peerDeviceId);
    return ids;
}

} // namespace

// Qt Test stores data columns by their meta type, so the payload type is declared here to be
// usable as one. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DecryptedPmPayload)

class TestE2ePayloads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void privateMessagePayloadBytes_data()
    {
        QTest::addColumn<DecryptedPmPayload>("payload");
        QTest::addColumn<QByteArray>("bytes");

        // Each field is written as a two-byte tag, a four-byte big-endian length and the value.
        // The text Hi becomes tag 0002, length 00000002 and the bytes 48 69.
        DecryptedPmPayload plain;
        plain.text = QStringLiteral("Hi");
        QTest::newRow("text: tags 1 and 2 only") << plain
                                                 << hex("00010000000100"
                                                        "0002000000024869");

        // The description and the MIME type are set but empty, and neither leaves a record: the
        // tags go from 4 to 8 and 9 and then straight to 000b.
        DecryptedPmPayload rich = plain;
        rich.replyTo = 0x0102030405060708LL;
        rich.linkPreviewUrl = QStringLiteral("u");
        rich.linkPreviewTitle = QStringLiteral("t");
        rich.linkPreviewDescription = QStringLiteral("");
        rich.linkPreviewSiteName = QStringLiteral("s");
        rich.mimeType = QStringLiteral("");
        QTest::newRow("text with reply and preview, empty fields left out") << rich
                                                                            << hex("00010000000100"
                                                                                   "0002000000024869"
                                                                                   "0004000000080102030405060708"
                                                                                   "00080000000175"
                                                                                   "00090000000174"
                                                                                   "000b0000000173");

        // The caption is empty, so no text record appears. The size is a four-byte number, 70000
        // being 00011170 in hex, and the 32-byte key stands raw after its length of 00000020.
        DecryptedPmPayload media;
        media.contentType = 1;
        media.text = QStringLiteral("");
        media.mediaRef = QStringLiteral("m1");
        media.mediaKey = SecretBytes(QByteArray(32, '\x0a'));
        media.mimeType = QStringLiteral("image/png");
        media.size = 70000;
        QTest::newRow("image with empty caption: no tag 2, always tag 7") << media
                                                                          << hex("00010000000101"
                                                                                 "0003000000026d31"
                                                                                 "000500000020")
                + QByteArray(32, '\x0a') + hex("000600000009") + "image/png" + hex("00070000000400011170");
    }

    void privateMessagePayloadBytes()
    {
        QFETCH(DecryptedPmPayload, payload);
        QFETCH(QByteArray, bytes);
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(E2ePmPayload::encode(payload).toByteArray().toHex(), bytes.toHex());

        // Empty texts are not encoded, so decoding cannot tell them from absent ones. The expected
        // payload therefore has its empty fields cleared, through pointers so that the change
        // lands in the payload itself.
        DecryptedPmPayload expected = payload;
        for (std::optional<QString> *field : {&expected.text, &expected.mimeType, &expected.linkPreviewDescription}) {
            if (*field && (*field)->isEmpty())
                field->reset();
        }
        QCOMPARE(E2ePmPayload::decode(bytes, std::nullopt), expected);
    }

    void decodingFillsWhatThePayloadLeavesOut()
    {
        // No bytes at all is a valid payload: the content type falls back to 0, and the reply id
        // comes from the second argument.
        const DecryptedPmPayload noTags = E2ePmPayload::decode(QByteArray(), 77);
        QCOMPARE(noTags.contentType, 0);
        QCOMPARE(noTags.replyTo, std::optional<qint64>(77));
        QVERIFY(!noTags.text && !noTags.mediaKey && !noTags.size);

        // The payload carries its own reply id, 5, which wins over the fallback of 77.
        const DecryptedPmPayload ownReply = E2ePmPayload::decode(hex("0004000000080000000000000005"), 77);
        QCOMPARE(ownReply.replyTo, std::optional<qint64>(5));

        // The byte ff cannot occur in UTF-8. It becomes one replacement character and the letters
        // around it survive, so bad text does not make a message unreadable.
        const DecryptedPmPayload lenient = E2ePmPayload::decode(hex("0002000000034bff4c"), std::nullopt);
        QCOMPARE(*lenient.text, QStringLiteral("K\uFFFDL"));
    }

    void malformedPayloadsFailAsFormatErrors_data()
    {
        // The size record has 2 bytes where 4 are needed, the reply id 4 where 8 are needed, and
        // the content type none. The last row ends after three of the four length bytes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("size shorter than 32 bits") << hex("000700000002ffff");
        QTest::newRow("reply id shorter than 64 bits") << hex("00040000000401020304");
        QTest::newRow("empty content type") << hex("000100000000");
        QTest::newRow("record cut short") << hex("0002000000");
    }

    void malformedPayloadsFailAsFormatErrors()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(FormatException, E2ePmPayload::decode(bytes, std::nullopt));
    }

    void mediaBlobsRoundTrip_data()
    {
        // The empty row matters because a blob must still carry its frame when there is nothing
        // inside; 1 << 20 is 1048576 bytes.
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("a megabyte") << QByteArray(1 << 20, '\x5c');
    }

    void mediaBlobsRoundTrip()
    {
        QFETCH(QByteArray, plain);
        SeededRandom random("media");
        const EncryptedMediaBlob encrypted = E2eMediaBlob::encrypt(plain, random);
        // The frame adds 29 bytes whatever the content, so an empty file gives a 29-byte blob and
        // one byte gives 30. The first byte is the format version.
        QCOMPARE(encrypted.blob.size(), plain.size() + 29);
        QCOMPARE(encrypted.blob.at(0), '\x01');
        QCOMPARE(encrypted.key.size(), std::size_t(32));
        QCOMPARE(E2eMediaBlob::decrypt(encrypted.blob, encrypted.key), plain);
    }

    // The large paths use no second buffer: a filled frame is sealed in its own memory, byte for
    // byte what encrypt gives, and a blob handed over is opened in its own memory.
    void mediaBlobsSealAndOpenWhereTheyLie_data() { mediaBlobsRoundTrip_data(); }

    void mediaBlobsSealAndOpenWhereTheyLie()
    {
        QFETCH(QByteArray, plain);
        // The frame already has its final size. The caller fills in the plaintext at the given
        // offset, and the rest is left for sealing.
        QByteArray frame = E2eMediaBlob::frame(plain.size());
        QCOMPARE(frame.size(), plain.size() + E2eMediaBlob::overhead);
        std::copy(plain.cbegin(), plain.cend(), frame.begin() + E2eMediaBlob::plainOffset);
        // Taken after the fill, because the non-const begin() used there may detach the array and
        // move it to other memory.
        const char *const memory = frame.constData();
        // Two generators with the same seed give both calls the same random bytes. The blobs and
        // keys can therefore be equal only if sealing and encrypting draw them in the same order.
        SeededRandom sealing("media");
        EncryptedMediaBlob sealed = E2eMediaBlob::seal(std::move(frame), sealing);
        QCOMPARE(sealed.blob.constData(), memory);
        SeededRandom copying("media");
        const EncryptedMediaBlob copied = E2eMediaBlob::encrypt(plain, copying);
        QCOMPARE(sealed.blob, copied.blob);
        QVERIFY(sealed.key == copied.key);

        // Moving hands over the only reference to the buffer, which allows decrypting inside it.
        // The comparison with the copied blob has to come before this, since the ciphertext is
        // overwritten here.
        const QByteArray opened = E2eMediaBlob::decrypt(std::move(sealed.blob), sealed.key);
        QCOMPARE(opened, plain);
        // The result starts inside the original buffer, just behind the header, so even a large
        // file is opened without moving its content.
        QCOMPARE(opened.constData(), memory + E2eMediaBlob::plainOffset);
    }

    void aSharedBlobIsLeftAsItWas()
    {
        SeededRandom random("shared media");
        const EncryptedMediaBlob encrypted = E2eMediaBlob::encrypt("some media bytes", random);
        // This copy shares its buffer with the encrypted blob, as Qt arrays do until one of them
        // is written to. Decrypting must therefore work on memory of its own.
        const QByteArray kept = encrypted.blob;
        QCOMPARE(E2eMediaBlob::decrypt(kept, encrypted.key), QByteArray("some media bytes"));
        QCOMPARE(kept, encrypted.blob);
        // Decrypting a second time shows that the shared bytes are still the ciphertext.
        QCOMPARE(E2eMediaBlob::decrypt(kept, encrypted.key), QByteArray("some media bytes"));
    }

    void badMediaBlobsAreRefused_data()
    {
        // The number selects the damage done in the test. An empty message means the blob is well
        // formed but must fail authentication instead of raising a format error.
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("formatError");
        QTest::newRow("28 bytes") << 0 << QStringLiteral("Encrypted media blob is truncated.");
        QTest::newRow("version 2") << 1 << QStringLiteral("Unsupported encrypted media version.");
        QTest::newRow("ciphertext byte flipped") << 2 << QString();
        QTest::newRow("wrong key") << 3 << QString();
    }

    void badMediaBlobsAreRefused()
    {
        QFETCH(int, damage);
        QFETCH(QString, formatError);
        SeededRandom random("damaged media");
        EncryptedMediaBlob encrypted = E2eMediaBlob::encrypt("some media bytes", random);
        // Writing to this copy detaches it, so the damage does not reach the original blob.
        QByteArray blob = encrypted.blob;
        SecretBytes key = encrypted.key;
        // One byte less than the 29 of an empty file's blob, so it is refused before any
        // decryption.
        if (damage == 0)
            blob = blob.left(28);
        if (damage == 1)
            blob[0] = 2;
        // The blob is 29 + 16 = 45 bytes long, and flipping the lowest bit of one byte has to be
        // enough for authentication to fail.
        if (damage == 2)
            blob[14] = static_cast<char>(blob[14] ^ 0x01);
        if (damage == 3)
            key = random.secret(32);
        // Each row must end in one of the two handlers. A format error on a row that expects an
        // authentication failure does not match the empty message, and the reverse fails the check
        // in the second handler.
        try {
            E2eMediaBlob::decrypt(blob, key);
            QFAIL("a damaged blob decrypted");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), formatError);
        } catch (const CryptoAuthenticationException &) {
            QVERIFY(formatError.isEmpty());
        }
    }

    void safetyNumbers_data()
    {
        // Fixed results of 30 digits each. They are kept as text because a number may start with
        // zeros, as the last row's does with three.
        QTest::addColumn<QList<QByteArray>>("own");
        QTest::addColumn<QList<QByteArray>>("peer");
        QTest::addColumn<QString>("number");
        const QByteArray a(32, '\x11');
        const QByteArray b(32, '\x22');
        const QByteArray c(32, '\x33');
        QTest::newRow("one key each") << QList<QByteArray>{a} << QList<QByteArray>{b}
                                      << QStringLiteral("436326251244315439327764819123");
        QTest::newRow("two peer devices")
            << QList<QByteArray>{a} << QList<QByteArray>{b, c} << QStringLiteral("633560235061486465932290181787");
        QTest::newRow("leading zeros kept") << QList<QByteArray>{a} << QList<QByteArray>{QByteArray(32, '\x16')}
                                            << QStringLiteral("000406291146285771284397695380");
    }

    void safetyNumbers()
    {
        QFETCH(QList<QByteArray>, own);
        QFETCH(QList<QByteArray>, peer);
        QFETCH(QString, number);
        QCOMPARE(E2eSafetyNumber::compute(own, peer), number);
    }

    void safetyNumberInputLayout()
    {
        const QByteArray own(32, '\x11');
        const QByteArray peer(32, '\x22');
        const QByteArray input = E2eSafetyNumber::hashInput({own}, {peer});
        // Two leading bytes, then each key behind its two-byte length, 0020 being 32: 2 + 2 * (2 +
        // 32) = 70.
        QCOMPARE(input.size(), 70);
        QCOMPARE(input, hex("0101") + hex("0020") + own + hex("0020") + peer);
    }

    void keyListsAreDedupedAndSortedAsUnsignedBytes()
    {
        // As a signed char, 0x80 would be negative and sort before 0x01; compared as unsigned it
        // comes last. The one-byte key is a prefix of the low one and sorts before it.
        const QByteArray low = hex("01ff");
        const QByteArray high = hex("8000");
        const QByteArray prefix = hex("01");
        // Five entries go in and three come out, since the high and low keys are each listed
        // twice.
        QCOMPARE(E2eSafetyNumber::dedupeAndSortKeys({high, low, prefix, high, low}),
                 (QList<QByteArray>{prefix, low, high}));
        QVERIFY(E2eSafetyNumber::compareBytes(prefix, low) < 0);
        QVERIFY(E2eSafetyNumber::compareBytes(high, low) > 0);
        QCOMPARE(E2eSafetyNumber::compareBytes(low, hex("01ff")), 0);
    }

    void conversationSecurity_data()
    {
        // The local user is 1 in every row, so peer 1 means the user's own saved messages. For the
        // stored number, a null string means none was stored, while an empty one is passed on as
        // an empty text and must not count as a change.
        QTest::addColumn<QString>("peerUin");
        QTest::addColumn<bool>("hasIdentity");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("keyChanged");
        QTest::newRow("own saved messages") << "1" << true << 1 << QString() << false << false;
        QTest::newRow("no identity yet") << "2" << false << 1 << QString() << false << false;
        QTest::newRow("no session with the peer") << "2" << true << 0 << QString() << false << false;
        QTest::newRow("first number") << "2" << true << 1 << QString() << true << false;
        QTest::newRow("empty stored number") << "2" << true << 1 << QStringLiteral("") << true << false;
        QTest::newRow("same number") << "2" << true << 1 << QStringLiteral("same") << true << false;
        // The stored number is the one for a single peer key. A second session with another key
        // gives a different number, so the change is reported while the number stays available.
        QTest::newRow("number changed") << "2" << true << 2 << QStringLiteral("436326251244315439327764819123") << true
                                        << true;
    }

    void conversationSecurity()
    {
        QFETCH(QString, peerUin);
        QFETCH(bool, hasIdentity);
        QFETCH(int, sessions);
        QFETCH(QString, stored);
        QFETCH(bool, available);
        QFETCH(bool, keyChanged);
        const QByteArray ownKey(32, '\x11');
        QList<StoredRatchetSession> peerSessions;
        if (sessions >= 1)
            peerSessions.append(sessionWith("b1", peerUin, QByteArray(32, '\x22')));
        if (sessions >= 2)
            peerSessions.append(sessionWith("b2", peerUin, QByteArray(32, '\x33')));
        // Null and empty strings compare equal in Qt, so isNull is what keeps the two data rows
        // apart.
        std::optional<QString> storedNumber = stored.isNull() ? std::nullopt : std::optional<QString>(stored);
        const std::optional<QByteArray> identity = hasIdentity ? std::optional<QByteArray>(ownKey) : std::nullopt;
        // The word is a marker: it is replaced by the number that build returns for the same
        // sessions with nothing stored.
        if (stored == QStringLiteral("same"))
            storedNumber =
                E2eConversationSecurity::build(peerUin, "1", std::nullopt, identity, peerSessions).safetyNumber;

        const ConversationSecuritySnapshot snapshot =
            E2eConversationSecurity::build(peerUin, "1", storedNumber, identity, peerSessions);
        QCOMPARE(snapshot.available, available);
        QCOMPARE(snapshot.keyChanged, keyChanged);
        QCOMPARE(snapshot.safetyNumber.has_value(), available);
        // When no number can be given, the whole snapshot must equal the standard unavailable one,
        // with no other field set.
        if (!available)
            QCOMPARE(snapshot, ConversationSecuritySnapshot::notAvailable());
    }

    void theSafetyNumberCountsEachPeerKeyOnceInAnyOrder()
    {
        const QByteArray ownKey(32, '\x11');
        const StoredRatchetSession first = sessionWith("b1", "2", QByteArray(32, '\x22'));
        const StoredRatchetSession second = sessionWith("b2", "2", QByteArray(32, '\x33'));
        const StoredRatchetSession sameKey = sessionWith("b3", "2", QByteArray(32, '\x22'));
        const auto number = [&](const QList<StoredRatchetSession> &sessions) {
            return E2eConversationSecurity::build("2", "1", std::nullopt, ownKey, sessions).safetyNumber;
        };
        // The first and third sessions are different devices with one key, so the key counts once.
        // Reversing the order changes nothing either.
        QCOMPARE(number({first, second, sameKey}), number({second, first}));
        QCOMPARE(number({first, sameKey}), number({first}));
        // The same digits as the two-device row of the safety number test, here reached through
        // sessions given in reverse order.
        QCOMPARE(*number({second, first}), QStringLiteral("633560235061486465932290181787"));
    }

    void targetsAreEveryOtherDeviceInDeviceIdOrder()
    {
        const QString me = QStringLiteral("5555");
        // The device ids are out of order in the peer list, and the own list contains the sending
        // device 5555, which must never be a target.
        const QList<StoredRatchetSession> own{sessionWith(me, "1"), sessionWith("9999", "1")};
        const QList<StoredRatchetSession> peer{sessionWith("7777", "2"), sessionWith("1111", "2")};
        QCOMPARE(deviceIds(E2eConversationTargets::collect(own, peer, false, me)),
                 (QStringList{"1111", "7777", "9999"}));
        // With the flag set, the peer list is ignored and only the user's other device remains.
        QCOMPARE(deviceIds(E2eConversationTargets::collect(own, peer, true, me)), (QStringList{"9999"}));
    }

    void savedMessagesWithoutAnotherDeviceHaveNoTarget()
    {
        const QString me = QStringLiteral("5555");
        try {
            // The only session belongs to the sending device itself. Once that is left out nothing
            // remains, and collect throws instead of returning an empty list.
            E2eConversationTargets::collect({sessionWith(me, "1")}, {}, true, me);
            QFAIL("found a target");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), QStringLiteral("No E2E-ready devices are available for this PM."));
        }
    }
};

// The moc output follows for the same reason as in the key store tests: the test class is defined
// in this source file.
TALVO_TEST_GUILESS_MAIN(TestE2ePayloads)
#include "tst_e2epayloads.moc"
