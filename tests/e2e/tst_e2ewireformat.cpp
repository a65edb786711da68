/*
 * Plays a conversation of three messages between two seeded devices and compares the headers and
 * ciphertexts with fixed bytes, along with the associated data, a media blob, an encoded payload
 * and the safety numbers. Each message passes from payload encoding through send to the other
 * device's receive and back through decoding, so both the bytes and their meaning are checked. The
 * steps depend on each other: each send and receive moves the ratchet state the next one starts
 * from, so adding, dropping or reordering one changes the expected values after it.
 */
#include "e2e/E2eAssociatedData.h"
#include "e2e/E2eConversationSecurity.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2ePmPayload.h"
#include "support/E2eTestDevice.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

const QString wireAliceDevice = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
const QString wireBobDevice = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");
constexpr qint64 wireConversation = 42;

} // namespace

// Every byte another device has to read, pinned from repeatable random streams. The expected
// values were computed independently of this code from the format description; a change here
// means devices running the old code can no longer talk to the new.
class TestE2eWireFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void associatedDataIsFortySixBytes()
    {
        // Three records make up the 46 bytes: 6 + 8 for the conversation, 6 + 16 for the device
        // and 6 + 4 for the number 7. The numbers are big-endian, so 42 ends in 2a. The record
        // order differs from the argument order, as the second argument is written last.
        const QByteArray ad = E2eAssociatedData::build(wireConversation, 7, wireAliceDevice);
        QCOMPARE(ad.toHex(),
                 QByteArray("000100000008000000000000002a"
                            "000200000010aaaaaaaa00004000800000000000000a"
                            "00030000000400000007"));
        QCOMPARE(ad.size(), 46);
        // The device id goes in as its 16 raw bytes, so capitals and missing hyphens make no
        // difference. Two devices that spell an id differently still get the same associated data.
        QCOMPARE(E2eAssociatedData::build(wireConversation, 7, wireAliceDevice.toUpper().remove('-')), ad);
    }

    void aConversationOnTheWire()
    {
        E2eTestDevice alice(wireAliceDevice, "1", "alice");
        E2eTestDevice bob(wireBobDevice, "2", "bob");
        // Identity key and signature are pinned before any message, so a change in key generation
        // fails here and not as an unexplained difference in a ciphertext further down.
        QCOMPARE(alice.identity().identityPublicKey.toHex(),
                 QByteArray("a273b504699fa34bb62b8c3a9b0303e471ddfb4b602064d02cea5d4acc074231"));
        QCOMPARE(bob.bundle().signedPrekeySignature.toHex(),
                 QByteArray("94c4ebd6273fe3fae9dee5d72acb0d6dd18ea5369aff7f44ef7ddb5241d0eb66"
                            "20b59defa8c4e825b8a4e08e1c3b5ec54b9fe150c5aeb7b4e234996c97b1aa09"));
        alice.openSessionWith(bob);

        // The media blob draws from a random stream of its own and takes nothing from those of the
        // two devices.
        SeededRandom mediaRandom("media");
        const EncryptedMediaBlob media = E2eMediaBlob::encrypt("media bytes", mediaRandom);
        // The blob is 40 bytes for 11 bytes of input, so 29 bytes are added to the content.
        QCOMPARE(media.blob.toHex(),
                 QByteArray("01fa3d5ce1c268ad2416669b17b89ed8d1f1a2079d749cedbfdee7eeb2c38a1a"
                            "3739c8786251f77e"));
        QCOMPARE(media.key.toByteArray().toHex(),
                 QByteArray("387985f6210607dcf8187cba28603160c17e2dd0c08c873555821ba434005a67"));

        // The opener's first message: key agreement fields, prekey ids 1 and 1, previous counter 0.
        DecryptedPmPayload hello;
        hello.text = QStringLiteral("Hello, Bob");
        hello.replyTo = 7;
        // The encoded payload is a temporary that lives until the end of this statement, so the
        // view stays valid for the whole of send.
        const EncryptedPmTarget first = alice.send(wireBobDevice, wireConversation, E2ePmPayload::encode(hello).view());
        QCOMPARE(first.targetDeviceId, wireBobDevice);
        // Tags 1 and 7 hold the same key, because the opener's ephemeral key is also its first
        // ratchet key.
        QCOMPARE(first.sessionHeader.toHex(),
                 QByteArray("000100000020e166f68b9561bf674709090f9b0aff048dea5d0419344721dcae103b3342c400"
                            "00020000000400000001"
                            "00030000000400000001"
                            "000400000020fa55759fc273cf5ac676f7429dab49462282afcf5c7a6e422b66a3824fd5f042"
                            "000500000020a273b504699fa34bb62b8c3a9b0303e471ddfb4b602064d02cea5d4acc074231"
                            "00060000000102"
                            "000700000020e166f68b9561bf674709090f9b0aff048dea5d0419344721dcae103b3342c400"
                            "00080000000400000000"));
        QCOMPARE(first.ciphertext.toHex(),
                 QByteArray("0000002500000000211f9e8e4be3838b4e4dc59654c86a7c7b6eeebea587088479ae8b115c"
                            "b956b40d388d32c09375a5ca7e51db59abe3271829a7c75374cc2826e4b2a8ca4ff08c77"));
        // Bob has not opened a session himself; he has to build it from this header. Comparing the
        // whole payload also shows that fields left unset by the sender stay unset.
        QCOMPARE(E2ePmPayload::decode(bob.receive(alice, wireConversation, first), std::nullopt), hello);

        // The responder's reply: a fresh ratchet key, header tags 6 to 8 only.
        DecryptedPmPayload hi;
        hi.text = QStringLiteral("Hi Alice");
        // Sending needs no openSessionWith on this side, as receiving the first message left bob
        // with a session for alice's device.
        const EncryptedPmTarget reply = bob.send(wireAliceDevice, wireConversation, E2ePmPayload::encode(hi).view());
        QCOMPARE(reply.sessionHeader.toHex(),
                 QByteArray("00060000000102"
                            "000700000020c2cba18a8d38f060e1b2bd6ed75cfe100b913912f3aa899b0a1fe83cdd481a67"
                            "00080000000400000000"));
        QCOMPARE(reply.ciphertext.toHex(),
                 QByteArray("00000015000000005fd30adc48d16af29640970b2481870e7e5682e0a7044d39152c03e9cc"
                            "04b77743729a6e7ee26a3186158da06c7458ca02"));
        // This receive also moves alice's ratchet on, which is what gives the next message its new
        // key. Leaving it out would change the bytes of the third message.
        QCOMPARE(E2ePmPayload::decode(alice.receive(bob, wireConversation, reply), std::nullopt), hi);

        // The opener again, on a new chain after its receiving step: new ratchet key, previous counter 1.
        DecryptedPmPayload image;
        image.contentType = 1;
        image.mediaRef = QStringLiteral("m-1");
        image.mediaKey = media.key;
        image.mimeType = QStringLiteral("image/png");
        image.size = 11;
        const SecretBytes imagePayload = E2ePmPayload::encode(image);
        // Unset fields take no space, so tags 2 and 4 do not appear. The last record is the size,
        // 11, written as 0000000b.
        QCOMPARE(imagePayload.toByteArray().toHex(),
                 QByteArray("00010000000101"
                            "0003000000036d2d31"
                            "000500000020387985f6210607dcf8187cba28603160c17e2dd0c08c873555821ba434005a67"
                            "000600000009696d6167652f706e67"
                            "0007000000040000000b"));
        const EncryptedPmTarget third = alice.send(wireBobDevice, wireConversation, imagePayload.view());
        // Only tags 7 and 8 differ from the first header. The key agreement fields are repeated
        // with the same ephemeral key, so bob has to accept them for a session he already holds.
        QCOMPARE(third.sessionHeader.toHex(),
                 QByteArray("000100000020e166f68b9561bf674709090f9b0aff048dea5d0419344721dcae103b3342c400"
                            "00020000000400000001"
                            "00030000000400000001"
                            "000400000020fa55759fc273cf5ac676f7429dab49462282afcf5c7a6e422b66a3824fd5f042"
                            "000500000020a273b504699fa34bb62b8c3a9b0303e471ddfb4b602064d02cea5d4acc074231"
                            "00060000000102"
                            "0007000000201a521270674cf9c1cf241e1c6e958635ab67311b8bda39acb1bab3649b541678"
                            "00080000000400000001"));
        // The leading four bytes are the length of the plaintext: the payload above has 7 + 9 + 38
        // + 15 + 10 = 79 bytes, which is 4f.
        QCOMPARE(third.ciphertext.toHex(),
                 QByteArray("0000004f00000000907d4a940746aeedbcbb4f87ada49f7170f8c6787fa1f2091c67a619df"
                            "2a9ed7c19b3b38bc53f3cf0b2d478bd3c2945acc541983e256a29d0d6871c21c5d21a4f4a8"
                            "dd4900c19991fe0e1e2c2ef37fb99129bb95d04c6a99d67813de1e9428a925e99aa519b875"
                            "5ac3e722"));
        // Closes the circle: the key that travelled inside the message opens the blob encrypted at
        // the start.
        const DecryptedPmPayload received = E2ePmPayload::decode(bob.receive(alice, wireConversation, third), std::nullopt);
        QCOMPARE(E2eMediaBlob::decrypt(media.blob, *received.mediaKey), QByteArray("media bytes"));

        // Each side hashes its own key first, so the two numbers differ.
        const auto number = [](const E2eTestDevice &self, const E2eTestDevice &peer) {
            // The star applies to safetyNumber and not to the result of build, and the lambda
            // returns a copy, so nothing refers to the temporary afterwards. Both devices need a
            // stored session with each other by now.
            return *E2eConversationSecurity::build(peer.uin(), self.uin(), std::nullopt,
                                                   self.identity().identityPublicKey, {*self.session(peer.deviceId())})
                        .safetyNumber;
        };
        QCOMPARE(number(alice, bob), QStringLiteral("425653198155306763731860179626"));
        QCOMPARE(number(bob, alice), QStringLiteral("785170184334490113386845371150"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestE2eWireFormat)
#include "tst_e2ewireformat.moc"
