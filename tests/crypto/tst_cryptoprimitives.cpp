#include "crypto/AesGcm.h"
#include "crypto/CryptoAuthenticationException.h"
#include "crypto/CryptoException.h"
#include "crypto/Ed25519.h"
#include "crypto/Hkdf.h"
#include "crypto/HmacSha256.h"
#include "crypto/SecretBytes.h"
#include "crypto/Sha256.h"
#include "crypto/X25519.h"
#include "support/SeededRandom.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

QByteArray run(int from, int to)
{
    QByteArray out;
    for (int b = from; b <= to; ++b)
        out.append(static_cast<char>(b));
    return out;
}

} // namespace

// Known answers from the documents that define each primitive, so a wrong binding to the
// library (key order, endianness, tag placement) shows at once.
class TestCryptoPrimitives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void x25519MatchesRfc7748_data()
    {
        QTest::addColumn<QByteArray>("scalar");
        QTest::addColumn<QByteArray>("u");
        QTest::addColumn<QByteArray>("expected");
        // Section 5.2: the scalar is clamped and the top bit of u masked by the function itself.
        QTest::newRow("5.2 vector 1") << hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4")
                                      << hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")
                                      << hex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
        QTest::newRow("5.2 vector 2") << hex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d")
                                      << hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")
                                      << hex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
        // Section 6.1: both sides of the exchange.
        QTest::newRow("6.1 alice") << hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")
                                   << hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f")
                                   << hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        QTest::newRow("6.1 bob") << hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb")
                                 << hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a")
                                 << hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        QTest::newRow("6.1 alice public key")
            << hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")
            << hex("0900000000000000000000000000000000000000000000000000000000000000")
            << hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    }

    void x25519MatchesRfc7748()
    {
        QFETCH(QByteArray, scalar);
        QFETCH(QByteArray, u);
        QFETCH(QByteArray, expected);
        QCOMPARE(X25519::sharedSecret(SecretBytes(scalar), u).toByteArray(), expected);
        const QByteArray ownPublic = X25519::publicKey(SecretBytes(scalar));
        QCOMPARE(X25519::sharedSecret(SecretBytes(scalar), ownPublic, u).toByteArray(), expected);
        if (u == hex("09") + QByteArray(31, '\0'))
            QCOMPARE(X25519::publicKey(SecretBytes(scalar)), expected);
    }

    void x25519RefusesBadPeerKeys_data()
    {
        QTest::addColumn<QByteArray>("peer");
        QTest::newRow("all zero (small order)") << QByteArray(32, '\0');
        QTest::newRow("u = 1 (small order)") << hex("01") + QByteArray(31, '\0');
        QTest::newRow("31 bytes") << QByteArray(31, '\x05');
        QTest::newRow("33 bytes") << QByteArray(33, '\x05');
    }

    void x25519RefusesBadPeerKeys()
    {
        QFETCH(QByteArray, peer);
        SeededRandom random("x25519 refusal");
        const X25519KeyPair own = X25519::generateKeyPair(random);
        QVERIFY_THROWS_EXCEPTION(CryptoException, X25519::sharedSecret(own.privateKey, peer));
    }

    void x25519GeneratedPrivateKeysAreStoredClamped()
    {
        QCOMPARE(X25519::clamp(SecretBytes(QByteArray(32, '\xff'))).toByteArray(),
                 hex("f8") + QByteArray(30, '\xff') + hex("7f"));
        SeededRandom random("clamp");
        for (int i = 0; i < 8; ++i) {
            const X25519KeyPair pair = X25519::generateKeyPair(random);
            QCOMPARE(pair.privateKey.data()[0] & 7, 0);
            QCOMPARE(pair.privateKey.data()[31] & 0xc0, 0x40);
            QCOMPARE(pair.publicKey, X25519::publicKey(pair.privateKey));
        }
    }

    void ed25519MatchesRfc8032_data()
    {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("test 1") << hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
                                << hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
                                << QByteArray()
                                << hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                                       "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
        QTest::newRow("test 2") << hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
                                << hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c") << hex("72")
                                << hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
        QTest::newRow("test 3") << hex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7")
                                << hex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025")
                                << hex("af82")
                                << hex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                                       "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
    }

    void ed25519MatchesRfc8032()
    {
        QFETCH(QByteArray, seed);
        QFETCH(QByteArray, publicKey);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QCOMPARE(Ed25519::publicKey(SecretBytes(seed)), publicKey);
        QCOMPARE(Ed25519::sign(SecretBytes(seed), message), signature);
        QVERIFY(Ed25519::verify(publicKey, message, signature));

        QByteArray otherMessage = message + "x";
        QVERIFY(!Ed25519::verify(publicKey, otherMessage, signature));
        QByteArray flipped = signature;
        flipped[5] = static_cast<char>(flipped[5] ^ 1);
        QVERIFY(!Ed25519::verify(publicKey, message, flipped));
        QVERIFY(!Ed25519::verify(publicKey.left(31), message, signature));
        QVERIFY(!Ed25519::verify(publicKey, message, signature.left(63)));
    }

    void hkdfMatchesRfc5869_data()
    {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        QTest::newRow("A.1 basic") << QByteArray(22, '\x0b') << hex("000102030405060708090a0b0c")
                                   << hex("f0f1f2f3f4f5f6f7f8f9")
                                   << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                                          "34007208d5b887185865");
        QTest::newRow("A.2 long inputs") << run(0x00, 0x4f) << run(0x60, 0xaf) << run(0xb0, 0xff)
                                         << hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
                                                "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
                                                "cc30c58179ec3e87c14c01d5c1f3434f1d87");
        QTest::newRow("A.3 empty salt and info")
            << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
            << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"
                   "9d201395faa4b61a96c8");
    }

    void hkdfMatchesRfc5869()
    {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        QCOMPARE(Hkdf::deriveSha256(SecretBytes(ikm), salt, info, static_cast<int>(okm.size())).toByteArray(), okm);
    }

    void hmacSha256MatchesRfc4231_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("mac");
        QTest::newRow("case 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                                << hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("case 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                << hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    }

    void hmacSha256MatchesRfc4231()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, mac);
        QCOMPARE(HmacSha256::mac(SecretBytes(key), data), mac);
    }

    void sha256MatchesFips180_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray()
                               << hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc")
                             << hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                    << hex("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    }

    void sha256MatchesFips180()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, digest);
        QCOMPARE(Sha256::hash(data), digest);
    }

    void aesGcmMatchesGcmSpecification_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<QByteArray>("sealed");
        const QByteArray zeroKey(32, '\0');
        const QByteArray zeroNonce(12, '\0');
        const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
        const QByteArray nonce = hex("cafebabefacedbaddecaf888");
        const QByteArray plain = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
        const QByteArray cipher = hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                      "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
        QTest::newRow("case 13: empty") << zeroKey << zeroNonce << QByteArray() << QByteArray()
                                        << hex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("case 14: one block") << zeroKey << zeroNonce << QByteArray(16, '\0') << QByteArray()
                                            << hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
        QTest::newRow("case 15: four blocks")
            << key << nonce << plain << QByteArray() << cipher + hex("b094dac5d93471bdec1a502270e3cc6c");
        QTest::newRow("case 16: partial block, aad")
            << key << nonce << plain.left(60) << hex("feedfacedeadbeeffeedfacedeadbeefabaddad2")
            << cipher.left(60) + hex("76fc6ece0f4e1768cddf8853bb2d551b");
    }

    void aesGcmMatchesGcmSpecification()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, plaintext);
        QFETCH(QByteArray, aad);
        QFETCH(QByteArray, sealed);
        const SecretBytes secret(key);
        QCOMPARE(AesGcm::encrypt(secret, nonce, plaintext, aad), sealed);
        QCOMPARE(AesGcm::decrypt(secret, nonce, sealed, aad), plaintext);

        // The same in place: the plaintext's own buffer, with room for the tag, becomes the sealed bytes and back.
        QByteArray buffer = plaintext + QByteArray(AesGcm::tagSize, '\0');
        AesGcm::encryptInto(secret, nonce, QByteArrayView(buffer).first(plaintext.size()), aad, buffer.data());
        QCOMPARE(buffer, sealed);
        AesGcm::decryptInto(secret, nonce, buffer, aad, buffer.data());
        QCOMPARE(buffer.first(plaintext.size()), plaintext);
    }

    void aesGcmRefusesAlteredInput_data()
    {
        QTest::addColumn<int>("flipAt");
        QTest::addColumn<QByteArray>("aad");
        QTest::newRow("ciphertext byte") << 0 << QByteArray("label");
        QTest::newRow("tag byte") << 20 << QByteArray("label");
        QTest::newRow("associated data") << -1 << QByteArray("lab3l");
    }

    void aesGcmRefusesAlteredInput()
    {
        QFETCH(int, flipAt);
        QFETCH(QByteArray, aad);
        const SecretBytes key(QByteArray(32, '\x11'));
        const QByteArray nonce(12, '\x22');
        QByteArray sealed = AesGcm::encrypt(key, nonce, "hello", "label");
        if (flipAt >= 0)
            sealed[flipAt] = static_cast<char>(sealed[flipAt] ^ 0x01);
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, AesGcm::decrypt(key, nonce, sealed, aad));
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, AesGcm::decrypt(key, nonce, sealed.left(15), aad));
        QVERIFY_THROWS_EXCEPTION(CryptoException,
                                 AesGcm::decrypt(SecretBytes(QByteArray(16, '\x11')), nonce, sealed, aad));

        // In place, the refused bytes are wiped rather than left half decrypted.
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException,
                                 AesGcm::decryptInto(key, nonce, sealed, aad, sealed.data()));
        QCOMPARE(sealed.first(5), QByteArray(5, '\0'));
    }

    void secretBytesCopiesAreIndependentAndCompareByContent()
    {
        SecretBytes a(QByteArray("key material"));
        SecretBytes b = a;
        QVERIFY(a == b);
        QVERIFY(a.data() != b.data());
        b.data()[0] = 'K';
        QVERIFY(!(a == b));
        QCOMPARE(a.toByteArray(), QByteArray("key material"));
        SecretBytes moved = std::move(a);
        QVERIFY(a.isEmpty());
        QCOMPARE(moved.toByteArray(), QByteArray("key material"));
        QVERIFY(!(moved == SecretBytes(QByteArray("key materia"))));
    }
};

TALVO_TEST_GUILESS_MAIN(TestCryptoPrimitives)
#include "tst_cryptoprimitives.moc"
