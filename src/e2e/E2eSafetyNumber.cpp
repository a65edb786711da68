/*
 * Condenses the keys of both sides into a 30-digit number that people can compare. compute hashes
 * the keys exactly in the order given, own list first, and neither sorts nor removes duplicates.
 * Callers therefore need dedupeAndSortKeys for a result that does not depend on key order, and
 * swapping the two lists generally gives another number.
 */
#include "e2e/E2eSafetyNumber.h"

#include "crypto/Sha256.h"

#include <QtEndian>

#include <algorithm>

QString E2eSafetyNumber::compute(const QList<QByteArray> &ownKeys, const QList<QByteArray> &peerKeys)
{
    const QByteArray digest = Sha256::hash(hashInput(ownKeys, peerKeys));
    // The digest as one big-endian number, reduced as it is read: the remainder stays below
    // 10^30 < 2^100, so remainder * 256 + byte fits in 128 bits.
    constexpr unsigned __int128 modulus = static_cast<unsigned __int128>(1000000000000000ULL) * 1000000000000000ULL;
    unsigned __int128 remainder = 0;
    for (const char byte : digest)
        remainder = (remainder * 256 + static_cast<quint8>(byte)) % modulus;
    QString digits(30, QLatin1Char('0'));
    // Digits are filled from the right, so small values keep their leading zeros: 42 becomes 28
    // zeros followed by 42.
    for (int i = 29; i >= 0; --i) {
        digits[i] = QLatin1Char(static_cast<char>('0' + static_cast<int>(remainder % 10)));
        remainder /= 10;
    }
    return digits;
}

QByteArray E2eSafetyNumber::hashInput(const QList<QByteArray> &ownKeys, const QList<QByteArray> &peerKeys)
{
    QByteArray input;
    // The two counts and the length before each key fix the boundaries, so moving a key to the
    // other list changes the input. A 32-byte key is preceded by the bytes 0 and 32.
    input.append(static_cast<char>(ownKeys.size()));
    input.append(static_cast<char>(peerKeys.size()));
    for (const QList<QByteArray> *list : {&ownKeys, &peerKeys}) {
        for (const QByteArray &key : *list) {
            char length[2];
            qToBigEndian<quint16>(static_cast<quint16>(key.size()), length);
            input.append(length, 2).append(key);
        }
    }
    return input;
}

QList<QByteArray> E2eSafetyNumber::dedupeAndSortKeys(const QList<QByteArray> &keys)
{
    QList<QByteArray> unique;
    for (const QByteArray &key : keys) {
        if (!unique.contains(key))
            unique.append(key);
    }
    std::sort(unique.begin(), unique.end(),
              [](const QByteArray &a, const QByteArray &b) { return compareBytes(a, b) < 0; });
    return unique;
}

int E2eSafetyNumber::compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype shared = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < shared; ++i) {
        // char may be signed, which would sort 0x80 before 0x7f.
        const auto x = static_cast<quint8>(a.at(i));
        const auto y = static_cast<quint8>(b.at(i));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
