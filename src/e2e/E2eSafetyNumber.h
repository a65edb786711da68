#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Thirty decimal digits that condense the identity keys of a conversation: SHA-256 over the
// counted, length-prefixed key lists (own first), taken modulo 10^30.
class E2eSafetyNumber
{
public:
    static QString compute(const QList<QByteArray> &ownKeys, const QList<QByteArray> &peerKeys);

    // Drops repeats, then sorts with compareBytes.
    static QList<QByteArray> dedupeAndSortKeys(const QList<QByteArray> &keys);

    // Unsigned bytes over the shorter length; with no difference the shorter comes first.
    static int compareBytes(QByteArrayView a, QByteArrayView b);

    // The exact bytes that are hashed.
    static QByteArray hashInput(const QList<QByteArray> &ownKeys, const QList<QByteArray> &peerKeys);
};
