#pragma once

#include "e2e/DecryptedPmPayload.h"
#include "platform/Completer.h"

#include <QCoroTask>
#include <QHash>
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
// Keyed by the server's message id. Single-threaded: used on the event loop only. A failed
// decryption is not remembered: the next copy of that message is decrypted again.
class DecryptedCopies
{
    struct State;

public:
    static constexpr int keptPayloads = 512;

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
        Claim(std::shared_ptr<State> state, qint64 messageId);

        std::shared_ptr<State> _state; // none once settled
        qint64 _messageId = 0;
    };

    using Decryption = std::function<QCoro::Task<DecryptedPmPayload>()>;

    DecryptedCopies();

    // Decrypted lately, or being decrypted now.
    bool isKnown(qint64 messageId) const;
    // The payload of a known message, once its decryption ended; its failure when it failed.
    QCoro::Task<DecryptedPmPayload> known(qint64 messageId);
    // For a message that is not known.
    Claim claim(qint64 messageId);
    // The known payload, or the one `decryption` gives, run under a claim.
    QCoro::Task<DecryptedPmPayload> once(qint64 messageId, Decryption decryption);
    // Runs `decryption` and settles the claim with its outcome, which it then gives.
    static QCoro::Task<DecryptedPmPayload> run(Claim claim, Decryption decryption);

private:
    struct State
    {
        QHash<qint64, std::vector<Completer<DecryptedPmPayload>>> running;
        QHash<qint64, DecryptedPmPayload> payloads;
        QQueue<qint64> order; // of the payloads, oldest first
    };

    std::shared_ptr<State> _state;
};
