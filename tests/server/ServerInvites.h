#pragma once

#include <QList>
#include <QString>

#include <chrono>

namespace devserver {

// Invite PINs that let a new account be created while registration is closed. Each PIN works
// once. Too many wrong PINs in a row lock PIN entry for a while, so that PINs cannot be guessed.
class ServerInvites
{
public:
    static constexpr std::chrono::hours lifetime{24};
    static constexpr int maxWrongAttempts = 5;
    static constexpr std::chrono::minutes lockout{15};

    struct Invite
    {
        QString pin;
        qint64 createdBy = 0;
        qint64 expiresAtMs = 0;
    };

    enum class Redemption { accepted, invalid, locked };

    const Invite &create(qint64 uin);
    // Uses the PIN up when it is valid.
    Redemption redeem(const QString &pin);

private:
    void _dropExpired();

    QList<Invite> _invites;
    int _wrongAttempts = 0;
    qint64 _lockedUntilMs = 0;
};

} // namespace devserver
