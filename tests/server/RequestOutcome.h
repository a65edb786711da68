#pragma once

#include "protocol/TlvField.h"
#include "server/ServerPush.h"

#include <QList>

#include <functional>

#include <optional>

namespace devserver {

// What the server does about one request: the reply's fields (none for a one-way frame), the
// pushes that the change sends to other devices, and what follows once they went out.
struct RequestOutcome
{
    std::optional<QList<TlvField>> reply;
    QList<ServerPush> pushes;
    std::function<void()> afterDelivery;

    static RequestOutcome replied(QList<TlvField> fields, QList<ServerPush> pushes = {})
    {
        return {std::move(fields), std::move(pushes), {}};
    }
    static RequestOutcome silent(QList<ServerPush> pushes = {}) { return {std::nullopt, std::move(pushes), {}}; }
};

} // namespace devserver
