/*
 * Joins all requests for one message copy onto a single decryption. once() looks for the key
 * first: a kept payload is returned, a running decryption is awaited through a completer, and
 * otherwise claim() enters the key in `running` and run() does the work. settle() moves the key
 * from `running` to `payloads`, fail() only removes it, and both then wake the waiters. Claims
 * share ownership of the state, so one can still end after the object is gone.
 */
#include "chat/DecryptedCopies.h"

#include "platform/StateError.h"

#include <utility>

DecryptedCopies::Claim::Claim(std::shared_ptr<State> state, Key key) : _state(std::move(state)), _key(key) {}

DecryptedCopies::Claim::Claim(Claim &&other) noexcept : _state(std::exchange(other._state, nullptr)), _key(other._key)
{}

DecryptedCopies::Claim &DecryptedCopies::Claim::operator=(Claim &&other) noexcept
{
    if (this != &other) {
        if (_state) {
            fail(std::make_exception_ptr(StateError(QStringLiteral("The copy's decryption was given up."))));
        }
        _state = std::exchange(other._state, nullptr);
        _key = other._key;
    }
    return *this;
}

DecryptedCopies::Claim::~Claim()
{
    if (_state) {
        fail(std::make_exception_ptr(StateError(QStringLiteral("The copy's decryption was given up."))));
    }
}

void DecryptedCopies::Claim::settle(const DecryptedPmPayload &payload)
{
    // Taking the state out marks the claim as spent: a second settle() or fail(), and the
    // destructor, then find none and do nothing.
    const std::shared_ptr<State> state = std::exchange(_state, nullptr);
    if (!state) {
        return;
    }
    std::vector<Completer<DecryptedPmPayload>> waiting = state->running.take(_key);
    // The payload is stored before anyone is woken, so a copy asked for from then on finds the key
    // known and starts no second decryption.
    state->payloads.insert(_key, payload);
    state->order.enqueue(_key);
    // The 513th payload brings the order to 513 keys, so the oldest goes and 512 stay.
    while (state->order.size() > keptPayloads) {
        state->payloads.remove(state->order.dequeue());
    }
    for (Completer<DecryptedPmPayload> &waiter : waiting) {
        waiter.complete(payload);
    }
}

void DecryptedCopies::Claim::fail(std::exception_ptr failure)
{
    const std::shared_ptr<State> state = std::exchange(_state, nullptr);
    if (!state) {
        return;
    }
    std::vector<Completer<DecryptedPmPayload>> waiting = state->running.take(_key);
    for (Completer<DecryptedPmPayload> &waiter : waiting) {
        waiter.completeError(failure);
    }
}

DecryptedCopies::DecryptedCopies() : _state(std::make_shared<State>()) {}

bool DecryptedCopies::isKnown(Key key) const
{
    return _state->payloads.contains(key) || _state->running.contains(key);
}

QCoro::Task<DecryptedPmPayload> DecryptedCopies::known(Key key)
{
    const std::shared_ptr<State> state = _state;
    if (const auto payload = state->payloads.constFind(key); payload != state->payloads.cend()) {
        DecryptedPmPayload copy = *payload;
        co_return copy;
    }
    const auto running = state->running.find(key);
    if (running == state->running.end()) {
        throw StateError(QStringLiteral("No decryption of this copy is known."));
    }
    Completer<DecryptedPmPayload> turn;
    running->push_back(turn);
    co_return co_await turn;
}

DecryptedCopies::Claim DecryptedCopies::claim(Key key)
{
    // The key must not be running already: insert would replace its list and lose those waiting.
    _state->running.insert(key, {});
    return Claim(_state, key);
}

QCoro::Task<DecryptedPmPayload> DecryptedCopies::once(Key key, Decryption decryption)
{
    if (isKnown(key)) {
        co_return co_await known(key);
    }
    // Nothing suspends between isKnown() and this claim, so two callers on the event loop cannot
    // both start decrypting.
    Claim claimed = claim(key);
    QCoro::Task<DecryptedPmPayload> running = run(std::move(claimed), std::move(decryption));
    co_return co_await std::move(running);
}

QCoro::Task<DecryptedPmPayload> DecryptedCopies::run(Claim claim, Decryption decryption)
{
    DecryptedPmPayload payload;
    try {
        payload = co_await decryption();
    } catch (...) {
        claim.fail(std::current_exception());
        throw;
    }
    claim.settle(payload);
    co_return payload;
}
