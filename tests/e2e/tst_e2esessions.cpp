/*
 * Covers how two devices reach one shared ratchet session: creating identities and one-time
 * prekeys, checking a signed bundle, agreeing on keys from both sides, and writing and reading the
 * session header. The initiator builds its session from the peer's bundle, E2eSessionHeader::build
 * turns that session into bytes, parse reads them back, and the responder derives its own session
 * from the fields and its private keys. The tests compare both sessions, or alter one input and
 * expect a refusal or another root key. No test shares a device with another, so they can run in
 * any order.
 */
#include "crypto/Ed25519.h"
#include "crypto/X25519.h"
#include "e2e/E2eIdentityGenerator.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSessionAgreement.h"
#include "e2e/E2eSessionHeader.h"
#include "e2e/E2eTlv.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "support/E2eTestDevice.h"
#include "support/SeededRandom.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

const QString sessionAliceDevice = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
const QString sessionBobDevice = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");

// List equality is ordered, so comparing against this result pins both which tags are present and
// the sequence in which decode reports them.
QList<quint16> tagsOf(const QByteArray &header)
{
    return E2eTlv::decode(header).tags();
}

} // namespace

class TestE2eSessions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newIdentityHasSignedPrekeyOneAndFirstHundredPrekeys()
    {
        SeededRandom random("identity");
        const QDateTime now = E2eTestDevice::now();
        const GeneratedIdentityBundle generated = E2eIdentityGenerator::generateIdentity(sessionAliceDevice, random, now);
        const LocalE2eIdentity &identity = generated.identity;

        QCOMPARE(identity.deviceId, sessionAliceDevice);
        QCOMPARE(identity.signedPrekeyId, 1u);
        // The first id still free: the hundred prekeys checked below take 1 to 100.
        QCOMPARE(identity.nextOneTimePrekeyId, 101u);
        QCOMPARE(identity.updatedAt, now);
        QCOMPARE(identity.identityPublicKey, Ed25519::publicKey(identity.identityPrivateKey));
        QCOMPARE(identity.identityAgreementPublicKey, X25519::publicKey(identity.identityAgreementPrivateKey));
        QCOMPARE(identity.signedPrekeyPublic, X25519::publicKey(identity.signedPrekeyPrivate));
        // The signature is made with the identity key over the bare bytes of the signed prekey's
        // public half, with nothing added before or after them.
        QVERIFY(
            Ed25519::verify(identity.identityPublicKey, identity.signedPrekeyPublic, identity.signedPrekeySignature));
        // Clamping an already clamped key changes nothing, so equality here means the private key
        // is stored in its clamped form and needs no further treatment before use.
        QCOMPARE(identity.identityAgreementPrivateKey, X25519::clamp(identity.identityAgreementPrivateKey));
        QCOMPARE(identity.signedPrekeyPrivate, X25519::clamp(identity.signedPrekeyPrivate));

        QCOMPARE(generated.oneTimePrekeys.size(), 100);
        // Ids follow list positions from 1: index 0 holds id 1 and index 99 holds id 100.
        for (int i = 0; i < 100; ++i) {
            const LocalOneTimePrekey &prekey = generated.oneTimePrekeys.at(i);
            QCOMPARE(prekey.prekeyId, quint32(i + 1));
            QCOMPARE(prekey.publicKey, X25519::publicKey(prekey.privateKey));
            QVERIFY(!prekey.uploaded && !prekey.consumed);
            QCOMPARE(prekey.createdAt, now);
        }
    }

    void laterBatchesContinueTheIds()
    {
        SeededRandom random("batch");
        // The caller passes the first id and gets back the one to start from next time: 101 plus
        // 100 keys ends at 200, and 201 is returned. Reusing a start id would give two keys the
        // same id.
        const GeneratedOneTimePrekeys batch =
            E2eIdentityGenerator::generateOneTimePrekeys(101, random, E2eTestDevice::now());
        QCOMPARE(batch.prekeys.first().prekeyId, 101u);
        QCOMPARE(batch.prekeys.last().prekeyId, 200u);
        QCOMPARE(batch.nextPrekeyId, 201u);
        // A set drops duplicates, so a size of 100 means that no two prekeys in the batch share a
        // public key.
        QSet<QByteArray> distinct;
        for (const LocalOneTimePrekey &prekey : batch.prekeys)
            distinct.insert(prekey.publicKey);
        QCOMPARE(distinct.size(), 100);
    }

    void bundleSignatureIsChecked_data()
    {
        // Selects the one change the test body makes to an otherwise valid bundle; 0 matches none
        // of its branches and leaves the bundle as issued.
        QTest::addColumn<int>("tamper");
        QTest::addColumn<bool>("valid");
        QTest::newRow("as issued") << 0 << true;
        QTest::newRow("signature altered") << 1 << false;
        QTest::newRow("signed prekey swapped") << 2 << false;
        QTest::newRow("identity key of another device") << 3 << false;
        QTest::newRow("signature cut short") << 4 << false;
    }

    void bundleSignatureIsChecked()
    {
        QFETCH(int, tamper);
        QFETCH(bool, valid);
        const E2eTestDevice bob(sessionBobDevice, "2", "bob");
        const E2eTestDevice eve("eeeeeeee-0000-4000-8000-00000000000e", "5", "eve");
        FetchedPrekeyBundle bundle = bob.bundle();
        // Flips a single bit in the middle and keeps the length, so only the signature arithmetic
        // can notice it.
        if (tamper == 1)
            bundle.signedPrekeySignature[10] = static_cast<char>(bundle.signedPrekeySignature[10] ^ 0x40);
        // The replacement is a well-formed key, but the signature in the bundle still covers bob's
        // prekey.
        if (tamper == 2)
            bundle.signedPrekeyPublic = eve.identity().signedPrekeyPublic;
        // Prekey and signature still belong together here; they are just checked against a key
        // that did not make the signature.
        if (tamper == 3)
            bundle.identityPublicKey = eve.identity().identityPublicKey;
        // Leaves 63 of the 64 signature bytes. verifyBundle has to answer false for a wrong
        // length, since an exception would fail the test.
        if (tamper == 4)
            bundle.signedPrekeySignature.chop(1);
        QCOMPARE(E2eSessionAgreement::verifyBundle(bundle), valid);
    }

    void initiatorAndResponderAgree_data()
    {
        QTest::addColumn<bool>("withOneTimePrekey");
        QTest::newRow("three agreement values") << false;
        QTest::newRow("four with a one-time prekey") << true;
    }

    void initiatorAndResponderAgree()
    {
        QFETCH(bool, withOneTimePrekey);
        E2eTestDevice alice(sessionAliceDevice, "1", "alice");
        const E2eTestDevice bob(sessionBobDevice, "2", "bob");
        alice.openSessionWith(bob, withOneTimePrekey);
        // Takes a copy of the session that openSessionWith left in alice's store. The dereference
        // relies on that call having stored one under bob's device id.
        const StoredRatchetSession initiator = *alice.session(sessionBobDevice);

        QCOMPARE(initiator.peerDeviceId, sessionBobDevice);
        QCOMPARE(initiator.peerUserUin, QStringLiteral("2"));
        QCOMPARE(initiator.peerIdentityKey, bob.identity().identityPublicKey);
        // While this flag is set the header carries the key agreement fields, which is why the tag
        // list below starts at 1; the responder has it cleared and sends tags 6 to 8 only.
        QVERIFY(initiator.pendingInitialMessage);
        QVERIFY(!initiator.needsSendingRatchet);
        QCOMPARE(initiator.peerSignedPrekeyId, std::optional<quint32>(1));
        QCOMPARE(initiator.peerOneTimePrekeyId.has_value(), withOneTimePrekey);
        // The ephemeral key of the agreement doubles as the first ratchet key, and bob's signed
        // prekey plays the remote one. The initiator therefore starts with a usable sending chain
        // and needs no ratchet step before its first message.
        QCOMPARE(initiator.localRatchetPublicKey, initiator.initiatorEphemeralPublicKey);
        QCOMPARE(initiator.remoteRatchetPublicKey, std::optional<QByteArray>(bob.identity().signedPrekeyPublic));

        const QByteArray headerBytes = E2eSessionHeader::build(alice.identity(), initiator);
        // Tag 3 holds the one-time prekey id. It is left out entirely when no such prekey was
        // used, rather than sent as zero.
        const QList<quint16> expectedTags =
            withOneTimePrekey ? QList<quint16>{1, 2, 3, 4, 5, 6, 7, 8} : QList<quint16>{1, 2, 4, 5, 6, 7, 8};
        QCOMPARE(tagsOf(headerBytes), expectedTags);

        const E2eSessionHeader header = E2eSessionHeader::parse(headerBytes);
        // The responder learns from the header alone which one-time prekey to use, so the lookup
        // goes by the parsed id and not by what the initiator's session says.
        std::optional<LocalOneTimePrekey> named;
        if (header.oneTimePrekeyId)
            named = bob.oneTimePrekey(*header.oneTimePrekeyId);
        const StoredRatchetSession responder = E2eSessionAgreement::buildInboundSessionFromHeader(
            header, bob.identity(), sessionAliceDevice, "1", named, E2eTestDevice::now());

        QCOMPARE(responder.rootKey, initiator.rootKey);
        // The chains are crossed: what one side sends with, the other receives with.
        QCOMPARE(responder.receivingChainKey, initiator.sendingChainKey);
        QCOMPARE(responder.sendingChainKey, initiator.receivingChainKey);
        // Without this check the crossed comparisons above would also pass if both directions used
        // one and the same chain key.
        QVERIFY(!(initiator.sendingChainKey == initiator.receivingChainKey));
        // The responder's local ratchet key is still its signed prekey at this point, so it has to
        // make a fresh one before it first sends.
        QVERIFY(responder.needsSendingRatchet);
        QVERIFY(!responder.pendingInitialMessage);
        QCOMPARE(responder.peerIdentityKey, alice.identity().identityPublicKey);
        QCOMPARE(responder.peerUserUin, QStringLiteral("1"));
        // These fields only serve to repeat the key agreement in outgoing headers, which the
        // responder does not do.
        QVERIFY(!responder.initiatorEphemeralPublicKey && !responder.peerSignedPrekeyId
                && !responder.peerOneTimePrekeyId);
        QCOMPARE(responder.localRatchetPublicKey, std::optional<QByteArray>(bob.identity().signedPrekeyPublic));
        QCOMPARE(responder.remoteRatchetPublicKey, initiator.localRatchetPublicKey);
        QCOMPARE(tagsOf(E2eSessionHeader::build(bob.identity(), responder)), (QList<quint16>{6, 7, 8}));
    }

    void aResponderWithoutTheNamedPrekeyDerivesAnotherRootKey()
    {
        E2eTestDevice alice(sessionAliceDevice, "1", "alice");
        const E2eTestDevice bob(sessionBobDevice, "2", "bob");
        alice.openSessionWith(bob, true);
        const StoredRatchetSession initiator = *alice.session(sessionBobDevice);
        const E2eSessionHeader header = E2eSessionHeader::parse(E2eSessionHeader::build(alice.identity(), initiator));
        // The header names a one-time prekey, yet none is passed in. The call still returns a
        // session, so the mismatch shows only in the root key and not as an error at this point.
        const StoredRatchetSession responder = E2eSessionAgreement::buildInboundSessionFromHeader(
            header, bob.identity(), sessionAliceDevice, "1", std::nullopt, E2eTestDevice::now());
        QVERIFY(!(responder.rootKey == initiator.rootKey));
    }

    void aBundleHalfNamingAOneTimePrekeyLeavesItOut_data()
    {
        QTest::addColumn<bool>("keepId");
        QTest::newRow("id without key") << true;
        QTest::newRow("key without id") << false;
    }

    // Using or naming only one half would make the two sides derive different root keys.
    void aBundleHalfNamingAOneTimePrekeyLeavesItOut()
    {
        QFETCH(bool, keepId);
        const E2eTestDevice alice(sessionAliceDevice, "1", "alice");
        const E2eTestDevice bob(sessionBobDevice, "2", "bob");
        FetchedPrekeyBundle bundle = bob.bundle(true);
        // Exactly one half is removed in each row: the key when the id is kept, the id when the
        // key is kept.
        if (keepId)
            bundle.oneTimePrekeyPublic.reset();
        else
            bundle.oneTimePrekeyId.reset();
        SeededRandom random("half bundle");
        const StoredRatchetSession initiator = E2eSessionAgreement::createInitiatorRatchetSession(
            bundle, alice.identity(), "2", random, E2eTestDevice::now());
        QVERIFY(!initiator.peerOneTimePrekeyId);
        const E2eSessionHeader header = E2eSessionHeader::parse(E2eSessionHeader::build(alice.identity(), initiator));
        QVERIFY(!header.oneTimePrekeyId);
        // Prekey 1 is offered although the header names none. Equal root keys show that the header
        // decides whether a one-time prekey enters the agreement, not the argument.
        const StoredRatchetSession responder = E2eSessionAgreement::buildInboundSessionFromHeader(
            header, bob.identity(), sessionAliceDevice, "1", bob.oneTimePrekey(1), E2eTestDevice::now());
        QCOMPARE(responder.rootKey, initiator.rootKey);
    }

    void headerWithoutKeyAgreementIsRefused_data()
    {
        // Holds the header's tag numbers: 1 for the ephemeral key, 4 for the identity agreement
        // key and 5 for the identity key.
        QTest::addColumn<quint16>("missingTag");
        QTest::newRow("no ephemeral key") << quint16(1);
        QTest::newRow("no identity agreement key") << quint16(4);
        QTest::newRow("no identity key") << quint16(5);
    }

    void headerWithoutKeyAgreementIsRefused()
    {
        QFETCH(quint16, missingTag);
        E2eTestDevice alice(sessionAliceDevice, "1", "alice");
        const E2eTestDevice bob(sessionBobDevice, "2", "bob");
        alice.openSessionWith(bob, false);
        // Starts from a complete header and clears one field after parsing, so the refusal has to
        // come from building the session and not from the parser.
        E2eSessionHeader header =
            E2eSessionHeader::parse(E2eSessionHeader::build(alice.identity(), *alice.session(sessionBobDevice)));
        if (missingTag == 1)
            header.ephemeralPublicKey.reset();
        if (missingTag == 4)
            header.identityAgreementPublicKey.reset();
        if (missingTag == 5)
            header.identityPublicKey.reset();
        // Written out with try and catch because the message is compared too. QFAIL returns from
        // the function instead of throwing, so the handler does not swallow it, and another
        // exception type would fail the test.
        try {
            E2eSessionAgreement::buildInboundSessionFromHeader(header, bob.identity(), sessionAliceDevice, "1", std::nullopt,
                                                               E2eTestDevice::now());
            QFAIL("a header without key agreement opened a session");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Malformed X3DH header."));
        }
    }

    void headerFieldsReadAsTheyAreSent()
    {
        // Previous counter absent reads as 0; the remote ratchet key falls back to the ephemeral key.
        const QByteArray ephemeral(32, '\x09');
        const E2eTestDevice alice(sessionAliceDevice, "1", "alice");
        const E2eTestDevice bob(sessionBobDevice, "2", "bob");
        // Leaves out tags 3, 6, 7 and 8, which shows that parse accepts a header without them and
        // that a session can still be built from it.
        const QList<TlvField> fields{{1, ephemeral},
                                     {2, TlvValue::uint32(1)},
                                     {4, alice.identity().identityAgreementPublicKey},
                                     {5, alice.identity().identityPublicKey}};
        const QByteArray bytes = tlvEncode(fields);
        const E2eSessionHeader header = E2eSessionHeader::parse(bytes);
        QCOMPARE(header.previousCounter, 0u);
        QCOMPARE(header.signedPrekeyId, std::optional<quint32>(1));
        const StoredRatchetSession responder = E2eSessionAgreement::buildInboundSessionFromHeader(
            header, bob.identity(), sessionAliceDevice, "1", std::nullopt, E2eTestDevice::now());
        QCOMPARE(responder.remoteRatchetPublicKey, std::optional<QByteArray>(ephemeral));
    }

    void malformedHeadersFailAsFormatErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A record is a two-byte tag, a four-byte big-endian length and then the value; these
        // three bytes end inside the length.
        QTest::newRow("truncated record header") << QByteArray::fromHex("000100");
        // Tag 1 announces 0x20, that is 32 bytes, but only two follow.
        QTest::newRow("value beyond payload") << QByteArray::fromHex("0001000000200102");
        // Two complete one-byte records, both with tag 6. Each is well formed alone; the
        // repetition is what must be refused.
        QTest::newRow("repeated tag") << QByteArray::fromHex("000600000001020006000000010a");
        // The record itself is intact, but tag 8 is a four-byte number and gets two bytes here.
        QTest::newRow("short counter") << QByteArray::fromHex("00080000000200ff");
    }

    void malformedHeadersFailAsFormatErrors()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(FormatException, E2eSessionHeader::parse(bytes));
    }

    void headerNeedsALocalRatchetKey()
    {
        E2eTestDevice alice(sessionAliceDevice, "1", "alice");
        const E2eTestDevice bob(sessionBobDevice, "2", "bob");
        alice.openSessionWith(bob);
        // Works on a copy, so clearing the key below leaves the session in alice's store as it
        // was.
        StoredRatchetSession legacy = *alice.session(sessionBobDevice);
        legacy.localRatchetPublicKey.reset();
        try {
            E2eSessionHeader::build(alice.identity(), legacy);
            QFAIL("built a header without a ratchet key");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Missing local ratchet public key for session header."));
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestE2eSessions)
#include "tst_e2esessions.moc"
