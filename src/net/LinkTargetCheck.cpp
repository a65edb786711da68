#include "net/LinkTargetCheck.h"

#include "net/PublicAddressCheck.h"
#include "platform/Clock.h"
#include "platform/Wakeup.h"

#include <QHostInfo>

#include <memory>

LinkTargetCheck::LinkTargetCheck()
    : LinkTargetCheck(&LinkTargetCheck::resolveWithSystem, &PublicAddressCheck::isPublicInternetAddress)
{}

LinkTargetCheck::LinkTargetCheck(HostResolver resolver, AddressPolicy policy, std::chrono::milliseconds resolveLimit)
    : _resolver(std::move(resolver)), _policy(std::move(policy)), _resolveLimit(resolveLimit)
{}

LinkTargetCheck LinkTargetCheck::withResolveLimit(std::chrono::milliseconds resolveLimit) const
{
    return LinkTargetCheck(_resolver, _policy, resolveLimit);
}

namespace {

// The resolver's answer, or its failure, or the time limit, whichever comes first.
struct Resolution
{
    std::optional<QList<QHostAddress>> addresses;
    bool settled = false;
    Wakeup wakeup;
};

QCoro::Task<> settle(std::shared_ptr<Resolution> resolution, QCoro::Task<QList<QHostAddress>> lookup)
{
    try {
        resolution->addresses = co_await std::move(lookup);
    } catch (...) {
        resolution->addresses.reset();
    }
    resolution->settled = true;
    resolution->wakeup.notify();
}

} // namespace

QCoro::Task<std::optional<QHostAddress>> LinkTargetCheck::check(const QUrl &url) const
{
    const QString host = url.host().trimmed();
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        co_return std::nullopt;
    }
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        co_return _policy(literal) ? std::optional<QHostAddress>(literal) : std::nullopt;
    }

    auto resolution = std::make_shared<Resolution>();
    auto running = settle(resolution, _resolver(host));
    bool timedOut = false;
    auto timer = Clock::instance().schedule(_resolveLimit, [resolution, &timedOut] {
        timedOut = true;
        resolution->wakeup.notify();
    });
    while (!resolution->settled && !timedOut) {
        co_await resolution->wakeup.wait();
    }
    if (!resolution->settled || !resolution->addresses || resolution->addresses->isEmpty()) {
        co_return std::nullopt;
    }
    for (const QHostAddress &address : *resolution->addresses) {
        if (!_policy(address)) {
            co_return std::nullopt;
        }
    }
    const QHostAddress checked = resolution->addresses->first();
    co_return checked;
}

QCoro::Task<QList<QHostAddress>> LinkTargetCheck::resolveWithSystem(const QString &host)
{
    struct Lookup
    {
        std::optional<QHostInfo> result;
        Wakeup wakeup;
    };
    auto lookup = std::make_shared<Lookup>();
    QObject context;
    QHostInfo::lookupHost(host, &context, [lookup](const QHostInfo &info) {
        lookup->result = info;
        lookup->wakeup.notify();
    });
    while (!lookup->result) {
        co_await lookup->wakeup.wait();
    }
    if (lookup->result->error() != QHostInfo::NoError) {
        co_return {};
    }
    co_return lookup->result->addresses();
}
