#pragma once

#include <QByteArray>

#include <tuple>

// Names one saved key of a message skipped over: the sender's ratchet public key of the chain
// the message belongs to (empty for a session that does not ratchet) and its counter on that
// chain. Every chain counts from 0, so the counter alone would let a later chain's key take the
// place of an earlier one's, and the earlier message could never be read.
struct SkippedKeyId
{
    QByteArray chain;
    quint32 counter = 0;

    friend bool operator==(const SkippedKeyId &, const SkippedKeyId &) = default;
    friend bool operator<(const SkippedKeyId &a, const SkippedKeyId &b)
    {
        return std::tie(a.chain, a.counter) < std::tie(b.chain, b.counter);
    }
};
