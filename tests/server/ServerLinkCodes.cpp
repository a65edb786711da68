/*
 * Holds each link from request to completion in a list that is purged of expired entries at the
 * start of every public step here. The code finds a link for approval and the secret finds it for
 * completion, so knowing the displayed code is not enough to complete it.
 */
#include "server/ServerLinkCodes.h"

#include "platform/Clock.h"
#include "server/ServerSecrets.h"

#include <algorithm>

namespace devserver {

const ServerLinkCodes::Link &ServerLinkCodes::request(const QString &deviceLabel, const QString &platform)
{
    _dropExpired();
    QString code;
    do {
        const QString digits = ServerSecrets::digits(6);
        // The hyphen is part of the stored code: digits 042917 become "042-917", and approve
        // compares the whole text.
        code = digits.left(3) + QLatin1Char('-') + digits.right(3);
    } while (std::any_of(_links.begin(), _links.end(), [&](const Link &l) { return l.code == code; }));
    const qint64 expiresAt = Clock::instance().nowMs() + std::chrono::milliseconds(_lifetime).count();
    _links.append(Link{code, ServerSecrets::token(), deviceLabel, platform, expiresAt, std::nullopt});
    return _links.last();
}

bool ServerLinkCodes::approve(const QString &code, qint64 uin)
{
    _dropExpired();
    for (auto &link : _links) {
        // An approved link is skipped, so a second account cannot take it over.
        if (link.code == code && !link.approvedFor) {
            link.approvedFor = uin;
            return true;
        }
    }
    return false;
}

ServerLinkCodes::Outcome ServerLinkCodes::complete(const QString &secret)
{
    _dropExpired();
    for (qsizetype i = 0; i < _links.size(); ++i) {
        if (!ServerSecrets::equal(_links[i].secret, secret)) {
            continue;
        }
        if (!_links[i].approvedFor) {
            return {Completion::pending, {}};
        }
        // Taking the link out of the list makes its secret work once.
        return {Completion::approved, _links.takeAt(i)};
    }
    return {};
}

void ServerLinkCodes::_dropExpired()
{
    const qint64 now = Clock::instance().nowMs();
    _links.removeIf([now](const Link &l) { return now >= l.expiresAtMs; });
}

} // namespace devserver
