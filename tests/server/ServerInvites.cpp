/*
 * Keeps the open invites in one list that both create and redeem purge of expired entries before
 * searching it. Redeeming also runs a counter of wrong PINs, which a right PIN resets and which
 * sets the lock time when it reaches the limit.
 */
#include "server/ServerInvites.h"

#include "platform/Clock.h"
#include "server/ServerSecrets.h"

#include <algorithm>

namespace devserver {

namespace {

// People type PINs the way they read them out ("123 456", "123-456"): only the digits count.
QString pinDigits(const QString &typed)
{
    QString digits = typed;
    digits.remove(QLatin1Char(' '));
    digits.remove(QLatin1Char('-'));
    return digits;
}

} // namespace

const ServerInvites::Invite &ServerInvites::create(qint64 uin)
{
    _dropExpired();
    QString pin;
    // Redrawn while a live invite has the same PIN, since redeem takes the first match.
    do {
        pin = ServerSecrets::digits(6);
    } while (std::any_of(_invites.begin(), _invites.end(), [&](const Invite &i) { return i.pin == pin; }));
    const qint64 expiresAt = Clock::instance().nowMs() + std::chrono::milliseconds(lifetime).count();
    _invites.append(Invite{pin, uin, expiresAt});
    // The reference points into the list, so read it before the next create or redeem.
    return _invites.last();
}

ServerInvites::Redemption ServerInvites::redeem(const QString &pin)
{
    _dropExpired();
    const qint64 now = Clock::instance().nowMs();
    // During a lock even a right PIN is refused unused, and attempts neither count nor prolong the
    // lock.
    if (now < _lockedUntilMs) {
        return Redemption::locked;
    }
    for (qsizetype i = 0; i < _invites.size(); ++i) {
        if (ServerSecrets::equal(_invites[i].pin, pinDigits(pin))) {
            _invites.removeAt(i);
            _wrongAttempts = 0;
            return Redemption::accepted;
        }
    }
    if (++_wrongAttempts >= maxWrongAttempts) {
        _wrongAttempts = 0;
        _lockedUntilMs = now + std::chrono::milliseconds(lockout).count();
    }
    return Redemption::invalid;
}

void ServerInvites::_dropExpired()
{
    const qint64 now = Clock::instance().nowMs();
    _invites.removeIf([now](const Invite &i) { return now >= i.expiresAtMs; });
}

} // namespace devserver
