#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace devserver {

// Device links in progress: a new device asks for a code ("123-456"), a signed-in device approves
// it for its account, and the new device completes the link with the secret that came with the code.
class ServerLinkCodes
{
public:
    static constexpr std::chrono::seconds defaultLifetime{300};

    // How long a new code stays valid; tests shorten it.
    std::chrono::seconds lifetime() const { return _lifetime; }
    void setLifetime(std::chrono::seconds lifetime) { _lifetime = lifetime; }

    struct Link
    {
        QString code;
        QString secret;
        QString deviceLabel;
        QString platform;
        qint64 expiresAtMs = 0;
        std::optional<qint64> approvedFor; // the account that approved it
    };

    enum class Completion { invalid, pending, approved };
    struct Outcome
    {
        Completion status = Completion::invalid;
        Link link; // set when approved
    };

    const Link &request(const QString &deviceLabel, const QString &platform);
    // False for a code that is unknown, expired or already approved.
    bool approve(const QString &code, qint64 uin);
    // An approved link is used up by completing it; a pending one stays.
    Outcome complete(const QString &secret);

private:
    void _dropExpired();

    QList<Link> _links;
    std::chrono::seconds _lifetime = defaultLifetime;
};

} // namespace devserver
