#pragma once

#include "protocol/TlvCodec.h"
#include "server/Caller.h"
#include "server/RequestOutcome.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Helpers for testing the development server's rules without a network: named accounts with two
// devices each, and what a rule's outcome means for one device.
namespace devserver::RuleTesting {

inline const Caller annLaptop{100, QStringLiteral("00000000-0000-0000-0000-000000000101")};
inline const Caller annPhone{100, QStringLiteral("00000000-0000-0000-0000-000000000102")};
inline const Caller boLaptop{200, QStringLiteral("00000000-0000-0000-0000-000000000201")};
inline const Caller boPhone{200, QStringLiteral("00000000-0000-0000-0000-000000000202")};
inline const Caller cyLaptop{300, QStringLiteral("00000000-0000-0000-0000-000000000301")};
inline const Caller diLaptop{400, QStringLiteral("00000000-0000-0000-0000-000000000401")};

inline void addAccounts(ServerStore &store)
{
    for (const auto &[uin, name] : {std::pair{100, "Ann"}, {200, "Bo"}, {300, "Cy"}, {400, "Di"}}) {
        UserProfile profile;
        profile.uin = uin;
        profile.displayName = QString::fromLatin1(name);
        store.users().add(profile);
    }
}

// The reply's fields as a client reads them.
inline TlvMap reply(const RequestOutcome &outcome)
{
    return tlvDecode(tlvEncode(outcome.reply.value()));
}

// The pushes of an outcome that reach one device.
inline QList<ServerPush> reaching(const RequestOutcome &outcome, const Caller &device)
{
    QList<ServerPush> pushes;
    for (const auto &push : outcome.pushes) {
        if (push.reaches(device.uin, device.deviceId)) {
            pushes.append(push);
        }
    }
    return pushes;
}

// The one push of a type that reaches a device, parsed as the client parses it.
template<typename Record>
std::optional<Record> pushedTo(const RequestOutcome &outcome, const Caller &device, quint8 type)
{
    std::optional<Record> found;
    for (const auto &push : reaching(outcome, device)) {
        if (push.type == type) {
            if (found) {
                return std::nullopt; // more than one: not what the caller expects
            }
            found = Record::fromTlv(tlvDecode(push.payload));
        }
    }
    return found;
}

// The refusal a rule raised, if it raised one.
inline std::optional<ServerRefusal> refusal(const std::function<void()> &run)
{
    try {
        run();
    } catch (const ServerRefusal &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace devserver::RuleTesting
