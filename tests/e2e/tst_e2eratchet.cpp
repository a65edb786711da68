/*
 * Runs the ratchet between two simulated devices, Alice and Bob, and checks what each step leaves
 * behind. Before each test, init() rebuilds both devices, and Alice alone opens a session. A
 * message goes through send(), which yields a copy holding a ciphertext envelope and a session
 * header, and then through receive(), which decrypts it and moves the reader's stored session.
 * Where a test must see the outcome before it is stored, decryptOnly() computes the same
 * decryption and leaves the device as it was. Send order matters throughout, because a copy's
 * counter comes from the sender's session at the moment of sending.
 */
#include "crypto/AesGcm.h"
#include "crypto/CryptoAuthenticationException.h"
#include "e2e/CiphertextEnvelope.h"
#include "e2e/E2eAssociatedData.h"
#include "e2e/E2eKeyDerivation.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSessionHeader.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "support/E2eTestDevice.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

const QString aliceDevice = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
const QString bobDevice = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");
constexpr qint64 conversation = 42;

QByteArray text(int i)
{
    return "message " + QByteArray::number(i);
}

E2eSessionHeader headerOf(const EncryptedPmTarget &copy)
{
    return E2eSessionHeader::parse(copy.sessionHeader);
}

// Reads the counter from the envelope itself, so tests compare what actually travels and not what
// the sender's session says.
quint32 counterOf(const EncryptedPmTarget &copy)
{
    return CiphertextEnvelope::parse(copy.ciphertext).counter;
}

// Keeps only the counter of each id and drops the ratchet key that names its chain. Two chains
// that both miss message 1 therefore give 1 twice, so the result identifies keys only while one
// chain is involved.
QList<quint32> counters(const QMap<SkippedKeyId, SecretBytes> &keys)
{
    QList<quint32> out;
    for (const SkippedKeyId &id : keys.keys())
        out.append(id.counter);
    return out;
}

// Turns the expected failure into a string that QCOMPARE can show. Only StateError is caught;
// another exception type leaves the helper and fails the test. The placeholder text returned
// without an error cannot match an expected message, so a call that wrongly succeeds is noticed.
template<typename Call>
QString stateErrorOf(Call call)
{
    try {
        call();
    } catch (const StateError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// Holds the pair of devices for the ratchet tests. Qt Test calls init() before each test function
// and again before each data row, so no counter, saved key or session carries over from one row to
// the next.
class TestE2eRatchet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<E2eTestDevice> _alice;
    std::unique_ptr<E2eTestDevice> _bob;

    // Alice has opened a session with Bob; Bob has none yet.
    void _meet()
    {
        // Assigning new devices destroys those of the previous test. Both must exist before the
        // session is opened, since Alice opens it with Bob's device object as input.
        _alice = std::make_unique<E2eTestDevice>(aliceDevice, "1", "alice");
        _bob = std::make_unique<E2eTestDevice>(bobDevice, "2", "bob");
        _alice->openSessionWith(*_bob);
    }

    // Encrypts count messages in a row without delivering any, so the caller decides which ones
    // arrive and in which order. firstText changes only the wording: the counters still continue
    // from Alice's session, so a text number and its counter can differ.
    QList<EncryptedPmTarget> _aliceSends(int count, int firstText = 0)
    {
        QList<EncryptedPmTarget> copies;
        for (int i = 0; i < count; ++i)
            copies.append(_alice->send(bobDevice, conversation, text(firstText + i)));
        return copies;
    }

private Q_SLOTS:
    void init() { _meet(); }

    // Follows three turns: Alice sends on her first chain, Bob answers on a new one, and Alice
    // answers that on another. The ratchet step is taken by the next send after a received turn,
    // not by the receive itself.
    void aConversationRatchetsBothWays()
    {
        const QList<EncryptedPmTarget> first = _aliceSends(3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(counterOf(first[i]), quint32(i));
            QCOMPARE(_bob->receive(*_alice, conversation, first[i]), text(i));
        }

        // Bob's first message takes a sending step: a new ratchet key, counter 0.
        const EncryptedPmTarget reply = _bob->send(aliceDevice, conversation, "reply 0");
        QCOMPARE(counterOf(reply), 0u);
        // The key in the reply must not be the signed prekey Bob had already published; equality
        // would mean that his first send took no step. The prekey is wrapped in an optional
        // because the header field is one.
        QVERIFY(headerOf(reply).ratchetPublicKey != std::optional<QByteArray>(_bob->identity().signedPrekeyPublic));
        QVERIFY(!headerOf(reply).ephemeralPublicKey);
        QCOMPARE(_alice->receive(*_bob, conversation, reply), QByteArray("reply 0"));
        // Reading Bob's new ratchet key only marks Alice's session. Her new sending chain is made
        // when she next sends.
        QVERIFY(_alice->session(bobDevice)->needsSendingRatchet);

        // Alice's next message starts her new chain and reports the three before it.
        const EncryptedPmTarget again = _alice->send(bobDevice, conversation, "again");
        QCOMPARE(counterOf(again), 0u);
        // The previous counter is the length of the finished chain: messages 0, 1 and 2 make 3.
        // The receiver compares it with its own receiving counter to learn how many messages of
        // the old chain are still missing, here none.
        QCOMPARE(headerOf(again).previousCounter, 3u);
        QVERIFY(headerOf(again).ratchetPublicKey != headerOf(first[0]).ratchetPublicKey);
        QVERIFY(headerOf(again).ephemeralPublicKey); // the opener keeps sending its agreement fields
        QCOMPARE(_bob->receive(*_alice, conversation, again), QByteArray("again"));
        // Alice advanced her root key when sending and Bob when receiving, so equal root keys show
        // that both made the same step. Bob's receiving counter started over and counts just this
        // one message.
        QCOMPARE(_bob->session(aliceDevice)->rootKey, _alice->session(bobDevice)->rootKey);
        QCOMPARE(_bob->session(aliceDevice)->receivingCounter, 1u);
    }

    // A chain key stays the same for the whole chain, and a message key is derived from it
    // together with the counter. That is why the key captured before sending opens all three
    // copies, and why a receiver can later derive the keys of messages it skipped.
    void messageKeysOfOneChainComeFromOneChainKey()
    {
        const std::optional<SecretBytes> chain = _alice->session(bobDevice)->sendingChainKey;
        const QList<EncryptedPmTarget> copies = _aliceSends(3);
        QCOMPARE(_alice->session(bobDevice)->sendingChainKey, chain);
        QCOMPARE(_alice->session(bobDevice)->sendingCounter, 3u);
        for (int i = 0; i < 3; ++i) {
            const CiphertextEnvelope envelope = CiphertextEnvelope::parse(copies[i].ciphertext);
            // Decrypts without the receiving code, from the chain key, the counter and the
            // associated data alone. Conversation, counter and sending device must equal those
            // used at encryption, or the tag does not verify.
            const QByteArray plain = AesGcm::decrypt(E2eKeyDerivation::deriveMessageKey(*chain, quint32(i)),
                                                     envelope.nonce, envelope.ciphertextAndTag,
                                                     E2eAssociatedData::build(conversation, quint32(i), aliceDevice));
            QCOMPARE(plain, text(i));
            // The envelope states the length without the tag: "message 0" gives 9, while its
            // ciphertext and tag together take 25 bytes.
            QCOMPARE(envelope.plaintextLength, quint32(text(i).size()));
        }
    }

    // The boundaries follow from the layout. Length and counter take 4 bytes each and the nonce
    // 12, so fewer than 20 bytes fail on the envelope. The tag adds 16, so 20 to 35 bytes fail on
    // the payload, and 36 is the shortest envelope accepted.
    void envelopesShorterThanTheirFixedPartsAreRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("error");
        QTest::newRow("36 bytes: empty plaintext") << 36 << QString();
        QTest::newRow("35 bytes") << 35 << QStringLiteral("Ciphertext payload is truncated.");
        QTest::newRow("20 bytes") << 20 << QStringLiteral("Ciphertext payload is truncated.");
        QTest::newRow("19 bytes") << 19 << QStringLiteral("Ciphertext envelope is truncated.");
        QTest::newRow("empty") << 0 << QStringLiteral("Ciphertext envelope is truncated.");
    }

    void envelopesShorterThanTheirFixedPartsAreRefused()
    {
        QFETCH(int, size);
        QFETCH(QString, error);
        const QByteArray bytes(size, '\x01');
        try {
            const CiphertextEnvelope envelope = CiphertextEnvelope::parse(bytes);
            // Parsing got through, so the row must be one that expects no error. A row with an
            // error text fails here when nothing was thrown.
            QVERIFY(error.isEmpty());
            QCOMPARE(envelope.ciphertextAndTag.size(), 16);
            QCOMPARE(envelope.nonce.size(), 12);
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // Bob reads 0 to 2, then 5, then the late 3 and 4. A jump ahead saves the keys in between, and
    // each saved key is taken out by the message that uses it.
    void aSkippedMessageDecryptsOnceWithItsSavedKey()
    {
        const QList<EncryptedPmTarget> copies = _aliceSends(6);
        for (int i : {0, 1, 2})
            _bob->receive(*_alice, conversation, copies[i]);

        // Bob expects counter 3, so reading 5 leaves keys 3 and 4 to save. decryptOnly stores
        // nothing, which is why the same copy can be received for real right after.
        const RatchetDecryption jump = _bob->decryptOnly(*_alice, conversation, copies[5]);
        QCOMPARE(counters(jump.skippedKeysToSave), (QList<quint32>{3, 4}));
        QCOMPARE(_bob->receive(*_alice, conversation, copies[5]), text(5));
        QCOMPARE(_bob->session(aliceDevice)->receivingCounter, 6u);

        // Counter 3 lies below the receiving counter of 6, so the key comes from the saved ones,
        // looked up by the sender's ratchet key and the counter. The receiving counter must not
        // fall back to 4.
        const RatchetDecryption late = _bob->decryptOnly(*_alice, conversation, copies[3]);
        QCOMPARE(late.takenSkippedKey,
                 std::optional<SkippedKeyId>({*_bob->session(aliceDevice)->remoteRatchetPublicKey, 3}));
        QVERIFY(late.skippedKeysToSave.isEmpty());
        QCOMPARE(late.session->receivingCounter, 6u);
        QCOMPARE(_bob->receive(*_alice, conversation, copies[3]), text(3));
        QCOMPARE(counters(_bob->skippedKeys(aliceDevice)), (QList<quint32>{4}));

        // The first late read spent the key, and the chain has already moved past 3, so a second
        // read has nothing to decrypt with.
        QCOMPARE(stateErrorOf([&] { _bob->receive(*_alice, conversation, copies[3]); }),
                 QStringLiteral("Missing skipped message key for device=%1 counter=3.").arg(aliceDevice));
        QCOMPARE(_bob->receive(*_alice, conversation, copies[4]), text(4));
        QVERIFY(_bob->skippedKeys(aliceDevice).isEmpty());
    }

    // A message whose counter equals the receiving counter leaves a gap of zero: nothing is saved,
    // nothing is taken, and the counter just moves from 1 to 2.
    void theExpectedCounterSavesNoKey()
    {
        const QList<EncryptedPmTarget> copies = _aliceSends(2);
        _bob->receive(*_alice, conversation, copies[0]);
        const RatchetDecryption next = _bob->decryptOnly(*_alice, conversation, copies[1]);
        QVERIFY(next.skippedKeysToSave.isEmpty());
        QVERIFY(!next.takenSkippedKey);
        QCOMPARE(next.session->receivingCounter, 2u);
    }

    void theSkippedWindowIsTwoHundred_data()
    {
        QTest::addColumn<int>("gap");
        QTest::newRow("200 accepted") << 200;
        QTest::newRow("201 refused") << 201;
    }

    void theSkippedWindowIsTwoHundred()
    {
        QFETCH(int, gap);
        EncryptedPmTarget last;
        // Sends gap + 1 messages and keeps only the last, whose counter equals gap. Bob still
        // expects 0, so the number of skipped messages is exactly gap: 201 sends give counter 200,
        // which is the last one accepted.
        for (int i = 0; i <= gap; ++i)
            last = _alice->send(bobDevice, conversation, "x");
        if (gap <= 200) {
            const RatchetDecryption result = _bob->decryptOnly(*_alice, conversation, last);
            QCOMPARE(result.skippedKeysToSave.size(), gap);
            QCOMPARE(result.session->receivingCounter, quint32(gap + 1));
        } else {
            QCOMPARE(stateErrorOf([&] { _bob->receive(*_alice, conversation, last); }),
                     QStringLiteral("Skipped-message window exceeded for device=%1 gap=201.").arg(aliceDevice));
            // This was Bob's first message from Alice, so a refusal must also leave no newly
            // opened session behind.
            QVERIFY(!_bob->session(aliceDevice));
        }
    }

    // Alice sends 0, 1 and 2 but Bob sees only 0 before the chains turn: the keys of 1 and 2 on
    // the old chain are kept, and Alice's new chain starts at 0.
    void aReceivingStepKeepsTheRestOfTheOldChain()
    {
        const QList<EncryptedPmTarget> first = _aliceSends(3);
        _bob->receive(*_alice, conversation, first[0]);
        // Alice has to read an answer before she starts a new chain; without this turn her next
        // message would be counter 3 of the old one.
        _alice->receive(*_bob, conversation, _bob->send(aliceDevice, conversation, "reply"));
        const EncryptedPmTarget turned = _alice->send(bobDevice, conversation, "turned");
        QCOMPARE(headerOf(turned).previousCounter, 3u);

        const StoredRatchetSession before = *_bob->session(aliceDevice);
        const RatchetDecryption result = _bob->decryptOnly(*_alice, conversation, turned);
        QCOMPARE(counters(result.skippedKeysToSave), (QList<quint32>{1, 2}));
        // The key saved for message 1 must come from the old receiving chain and be filed under
        // the old ratchet key. A key taken from the new chain would have the same counter but
        // could not open the late message.
        QCOMPARE(result.skippedKeysToSave.value({*before.remoteRatchetPublicKey, 1}),
                 E2eKeyDerivation::deriveMessageKey(*before.receivingChainKey, 1));
        QCOMPARE(result.session->receivingCounter, 1u);
        QCOMPARE(result.session->remoteRatchetPublicKey, headerOf(turned).ratchetPublicKey);
        QVERIFY(result.session->needsSendingRatchet);
        QVERIFY(!(result.session->rootKey == before.rootKey));
        // A receiving step replaces only the receiving half of the session. Bob's sending chain
        // and its counter stay until his next send, which takes the step now marked as needed.
        QCOMPARE(result.session->sendingChainKey, before.sendingChainKey);
        QCOMPARE(result.session->sendingCounter, before.sendingCounter);
        QCOMPARE(result.plaintext.toByteArray(), QByteArray("turned"));
    }

    // Alice's first chain: Bob reads 0 and misses 1. The chains turn and Bob reads only message
    // 2 of Alice's new chain, which leaves him keys for counter 1 of both chains. Every late
    // message then reads once with the key of its own chain.
    void lateMessagesOfEveryChainReadWithTheirOwnKeys()
    {
        const QList<EncryptedPmTarget> first = _aliceSends(2);
        _bob->receive(*_alice, conversation, first[0]);
        _alice->receive(*_bob, conversation, _bob->send(aliceDevice, conversation, "reply"));
        // The texts start at 10 while the counters start again at 0, so "message 11" and "message
        // 1" both carry counter 1. A key taken from the wrong chain could not go unnoticed.
        const QList<EncryptedPmTarget> second = _aliceSends(3, 10);
        QCOMPARE(counterOf(second[1]), 1u);

        QCOMPARE(_bob->receive(*_alice, conversation, second[2]), text(12));
        // Three keys are kept: counter 1 of the first chain, which the header's previous counter
        // of 2 reveals, and counters 0 and 1 of the new chain, skipped on the way to 2.
        QCOMPARE(_bob->skippedKeys(aliceDevice).size(), 3);
        const StoredRatchetSession turned = *_bob->session(aliceDevice);
        QCOMPARE(_bob->receive(*_alice, conversation, first[1]), text(1));
        QCOMPARE(*_bob->session(aliceDevice), turned);
        QCOMPARE(_bob->receive(*_alice, conversation, second[1]), text(11));
        QCOMPARE(_bob->receive(*_alice, conversation, second[0]), text(10));
        QVERIFY(_bob->skippedKeys(aliceDevice).isEmpty());

        // The header still names the old ratchet key. With its saved key spent the copy must fail,
        // and that old key must not be taken as the start of another step.
        QVERIFY_THROWS_EXCEPTION(StateError, _bob->receive(*_alice, conversation, first[1]));
        QCOMPARE(*_bob->session(aliceDevice), turned);
    }

    // Here "sent" is the previous counter written into the header, not a number of messages. It
    // may not lie below what Bob already read (1 against 2), nor more than 200 above it (202 - 1 =
    // 201). The %1 is filled in with the device id by the test.
    void aReceivingStepChecksThePreviousCounter_data()
    {
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("error");
        QTest::newRow("previous below current")
            << 2 << 1 << QStringLiteral("Invalid previous counter for device=%1 previous=1 current=2.");
        QTest::newRow("gap of 201 before the step")
            << 1 << 202 << QStringLiteral("Skipped-message window exceeded before DH step for device=%1 gap=201.");
    }

    void aReceivingStepChecksThePreviousCounter()
    {
        QFETCH(int, received);
        QFETCH(int, sent);
        QFETCH(QString, error);
        // Bob needs at least one message to have a session that can take a step.
        const QList<EncryptedPmTarget> first = _aliceSends(qMax(received, 1));
        for (int i = 0; i < received; ++i)
            _bob->receive(*_alice, conversation, first[i]);
        _alice->receive(*_bob, conversation, _bob->send(aliceDevice, conversation, "reply"));
        EncryptedPmTarget turned = _alice->send(bobDevice, conversation, "turned");
        // The previous counter is whatever the header claims.
        StoredRatchetSession claimed = *_alice->session(bobDevice);
        claimed.previousCounter = quint32(sent);
        // Only the header is rebuilt, from a changed copy of Alice's session; her stored session
        // and the ciphertext stay as they were. The claim has to be refused by the counter check,
        // with a StateError, before decryption could decide.
        turned.sessionHeader = E2eSessionHeader::build(_alice->identity(), claimed);
        const StoredRatchetSession before = *_bob->session(aliceDevice);
        QCOMPARE(stateErrorOf([&] { _bob->receive(*_alice, conversation, turned); }), error.arg(aliceDevice));
        QCOMPARE(*_bob->session(aliceDevice), before);
    }

    // A forged message is found out only when its tag fails, after the keys were looked up: the
    // saved key it names, the session and the gap keys must all stay as they were.
    void aForgedMessageChangesNothing_data()
    {
        // Bob has read 0, 1, 2 and 5, so he expects 6 and holds keys 3 and 4. The rows cover the
        // three ways to find a key: a saved one, one beyond a gap of 44 messages, and the next one
        // in line.
        QTest::addColumn<int>("counter");
        QTest::newRow("names a saved skipped key") << 3;
        QTest::newRow("opens a gap") << 50;
        QTest::newRow("the expected counter") << 6;
    }

    void aForgedMessageChangesNothing()
    {
        QFETCH(int, counter);
        const QList<EncryptedPmTarget> copies = _aliceSends(6);
        for (int i : {0, 1, 2, 5})
            _bob->receive(*_alice, conversation, copies[i]);
        const StoredRatchetSession before = *_bob->session(aliceDevice);
        const QMap<SkippedKeyId, SecretBytes> savedBefore = _bob->skippedKeys(aliceDevice);
        QCOMPARE(counters(savedBefore), (QList<quint32>{3, 4}));

        // The sizes fit each other (9 bytes of text plus a 16-byte tag make 25, with a 12-byte
        // nonce), so parsing succeeds and only the tag can fail. The genuine header of copy 5
        // keeps the message on the current chain, so no ratchet step is involved.
        CiphertextEnvelope forged;
        forged.plaintextLength = 9;
        forged.counter = quint32(counter);
        forged.nonce = QByteArray(12, '\x07');
        forged.ciphertextAndTag = QByteArray(25, '\x5a');
        const EncryptedPmTarget forgery{bobDevice, forged.encode(), copies[5].sessionHeader};
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, _bob->receive(*_alice, conversation, forgery));

        QCOMPARE(*_bob->session(aliceDevice), before);
        QCOMPARE(_bob->skippedKeys(aliceDevice), savedBefore);
        // The real message 3 still reads, which proves that the failed attempt did not use up the
        // key it named.
        QCOMPARE(_bob->receive(*_alice, conversation, copies[3]), text(3));
    }

    void theDevicesOwnMessageLeavesTheSessionAlone()
    {
        // A copy this device sent to itself comes back: decrypted on the sending chain, no step.
        E2eTestDevice &alice = *_alice;
        alice.openSessionWith(alice);
        const EncryptedPmTarget own = alice.send(aliceDevice, conversation, "note to self");
        const StoredRatchetSession before = *alice.session(aliceDevice);
        const RatchetDecryption result = alice.decryptOnly(alice, conversation, own);
        QCOMPARE(result.plaintext.toByteArray(), QByteArray("note to self"));
        // An absent session tells the caller that there is nothing to save. Moving the receiving
        // side here would disturb a session in which both roles belong to one device.
        QVERIFY(!result.session);
        QVERIFY(result.skippedKeysToSave.isEmpty());
    }

    // Calls the step directly on a local copy of the session that asks for a step but has no
    // remote key. The step must refuse, since the new chain cannot be agreed without the other
    // side's public key.
    void theOutboundStepNeedsTheRemoteKey()
    {
        StoredRatchetSession session = *_alice->session(bobDevice);
        session.needsSendingRatchet = true;
        session.remoteRatchetPublicKey.reset();
        QCOMPARE(stateErrorOf(
                     [&] { E2eRatchet::performOutboundRatchetStep(session, _alice->random(), E2eTestDevice::now()); }),
                 QStringLiteral("Missing remote ratchet public key for outbound step."));
    }

    void anAlteredAssociatedFieldFailsAuthentication_data()
    {
        QTest::addColumn<qint64>("conversationId");
        QTest::addColumn<bool>("fromOtherDevice");
        QTest::newRow("other conversation") << qint64(43) << false;
        QTest::newRow("other sender device") << conversation << true;
    }

    void anAlteredAssociatedFieldFailsAuthentication()
    {
        QFETCH(qint64, conversationId);
        QFETCH(bool, fromOtherDevice);
        const EncryptedPmTarget copy = _alice->send(bobDevice, conversation, "bound");
        // Reading one copy first gives Bob a working session, so the next copy can fail only
        // because of the changed field and not because keys are missing.
        _bob->receive(*_alice, conversation, copy);
        const EncryptedPmTarget next = _alice->send(bobDevice, conversation, "bound too");
        const E2eTestDevice impostor(QStringLiteral("cccccccc-0000-4000-8000-00000000000c"), "1", "carol");
        if (fromOtherDevice) {
            // Same session state, claimed to come from another device id.
            StoredRatchetSession moved = *_bob->session(aliceDevice);
            // The session is filed under the other device id, so Bob finds the right keys for the
            // message. The device id in the associated data then differs from the one Alice
            // encrypted with, and the tag fails.
            moved.peerDeviceId = impostor.deviceId();
            _bob->setSession(moved);
            QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, _bob->receive(impostor, conversationId, next));
        } else {
            QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, _bob->receive(*_alice, conversationId, next));
        }
    }

    // A session without ratchet keys still decrypts, from the chains its root key gives.
    void aLegacySessionDecrypts()
    {
        const EncryptedPmTarget opening = _alice->send(bobDevice, conversation, "hello");
        _bob->receive(*_alice, conversation, opening);
        StoredRatchetSession bobSide = *_bob->session(aliceDevice);
        bobSide.needsSendingRatchet = false; // keep Bob on the first chain
        _bob->setSession(bobSide);

        StoredRatchetSession legacy = *_alice->session(bobDevice);
        // Clears the ratchet keys and both chain keys and leaves the root key, the one secret from
        // which the chains can be derived again.
        legacy.localRatchetPublicKey.reset();
        legacy.localRatchetPrivateKey.reset();
        legacy.remoteRatchetPublicKey.reset();
        legacy.sendingChainKey.reset();
        legacy.receivingChainKey.reset();
        legacy.pendingInitialMessage = true;
        _alice->setSession(legacy);

        // A braced list is evaluated from left to right, so the replies carry counters 0, 1 and 2
        // in that order.
        const QList<EncryptedPmTarget> replies{_bob->send(aliceDevice, conversation, "r0"),
                                               _bob->send(aliceDevice, conversation, "r1"),
                                               _bob->send(aliceDevice, conversation, "r2")};
        QCOMPARE(_alice->receive(*_bob, conversation, replies[2]), QByteArray("r2"));
        const StoredRatchetSession after = *_alice->session(bobDevice);
        // The receiving chain derived from the root key must equal the chain Bob sends on. The
        // root key itself stays the same because no ratchet step takes place, and the sending
        // chain remains unset because reading needs only the receiving one.
        QCOMPARE(after.receivingChainKey, bobSide.sendingChainKey);
        QCOMPARE(after.rootKey, legacy.rootKey);
        QVERIFY(!after.sendingChainKey);
        QVERIFY(!after.pendingInitialMessage);
        QCOMPARE(after.receivingCounter, 3u);
        // Reading r2 first skips r0 and r1, so a session of this kind saves skipped keys as well,
        // and r0 then reads from its saved key.
        QCOMPARE(counters(_alice->skippedKeys(bobDevice)), (QList<quint32>{0, 1}));
        QCOMPARE(_alice->receive(*_bob, conversation, replies[0]), QByteArray("r0"));
    }
};

// The generated moc source is included after this because a Q_OBJECT class defined in a .cpp file
// needs its meta-object code in the same translation unit.
TALVO_TEST_GUILESS_MAIN(TestE2eRatchet)
#include "tst_e2eratchet.moc"
