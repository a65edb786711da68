#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Decides whether a link may be fetched: its host must lead only to allowed (by default public
// internet) addresses. It hands back the address it checked, and the fetch connects to exactly
// that address, so a second name resolution cannot lead somewhere else.
class LinkTargetCheck
{
public:
    using HostResolver = std::function<QCoro::Task<QList<QHostAddress>>(const QString &host)>;
    using AddressPolicy = std::function<bool(const QHostAddress &address)>;

    static constexpr std::chrono::milliseconds resolveTimeout{2000};

    // The system resolver (with its time limit) and the public internet policy.
    LinkTargetCheck();
    LinkTargetCheck(HostResolver resolver, AddressPolicy policy,
                    std::chrono::milliseconds resolveLimit = resolveTimeout);

    // The same check with another limit for name resolution.
    LinkTargetCheck withResolveLimit(std::chrono::milliseconds resolveLimit) const;

    // The address to connect to, or none when the host is missing, "localhost", unresolvable
    // within the time limit, or leads to any address the policy refuses.
    QCoro::Task<std::optional<QHostAddress>> check(const QUrl &url) const;

    static QCoro::Task<QList<QHostAddress>> resolveWithSystem(const QString &host);

private:
    HostResolver _resolver;
    AddressPolicy _policy;
    std::chrono::milliseconds _resolveLimit;
};
