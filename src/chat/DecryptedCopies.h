#pragma once

#include "e2e/DecryptedPmPayload.h"
#include "platform/Completer.h"

#include <QCoroTask>
#include <QHash>
#include <QHashFunctions>
#include <QQueue>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// Each encrypted copy of a message is decrypted once, however many ways it comes (a push, a
// history page, a conversation summary) and however close together: the ratchet spends a
// message's key on the first read, so a second read can only fail. A copy that comes while its
// decryption runs waits for that one; a copy that comes after it, before its message is stored,
// takes its payload. Stored messages are looked up in the store before anything asks here, so the
// payloads kept cover only the way from decryption to the store: the last few hundred are plenty.
//
// Keyed by the server's message id within its conversation: the same id brought into another
// conversation is another copy, which must pass the ratchet's own check. Single-threaded: used on
// the event loop only. A failed decryption is not remembered: the next copy of that message is
// decrypted again.
class DecryptedCopies
{
    struct State;

public:
    static constexpr int keptPayloads = 512;

    struct Key
    {
        qint64 conversationId = 0;
        qint64 messageId = 0;

        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.conversationId, key.messageId);
        }
    };

    // One decryption the holder runs; whoever asks for the message meanwhile waits for it. A claim
    // dropped before it settled fails those waiting.
    class Claim
    {
    public:
        Claim(Claim &&other) noexcept;
        Claim &operator=(Claim &&other) noexcept;
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;
        ~Claim();

        void settle(const DecryptedPmPayload &payload);
        void fail(std::exception_ptr failure);

    private:
        friend class DecryptedCopies;
        Claim(std::shared_ptr<State> state, Key key);

        std::shared_ptr<State> _state; // none once settled
        Key _key;
    };

    using Decryption = std::function<QCoro::Task<DecryptedPmPayload>()>;

    DecryptedCopies();

    // Decrypted lately, or being decrypted now.
    bool isKnown(Key key) const;
    // The payload of a known message, once its decryption ended; its failure when it failed.
    QCoro::Task<DecryptedPmPayload> known(Key key);
    // For a message that is not known.
    Claim claim(Key key);
    // The known payload, or the one `decryption` gives, run under a claim.
    QCoro::Task<DecryptedPmPayload> once(Key key, Decryption decryption);
    // Runs `decryption` and settles the claim with its outcome, which it then gives.
    static QCoro::Task<DecryptedPmPayload> run(Claim claim, Decryption decryption);

private:
    struct State
    {
        QHash<Key, std::vector<Completer<DecryptedPmPayload>>> running;
        QHash<Key, DecryptedPmPayload> payloads;
        QQueue<Key> order; // of the payloads, oldest first
    };

    std::shared_ptr<State> _state;
};
