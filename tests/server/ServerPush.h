#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

// A push to deliver: to every connected device of the addressed accounts except, usually, the
// device whose request caused it (that device got the reply; only the very connection that asked
// is spared, so a second window of that device still hears it); or to one device, which must
// belong to one of the accounts.
struct ServerPush
{
    quint8 type = 0;
    QByteArray payload;
    QList<qint64> accounts;
    std::optional<QString> exceptDevice;
    std::optional<QString> onlyDevice;

    static ServerPush toAccounts(quint8 type, QByteArray payload, QList<qint64> accounts,
                                 std::optional<QString> exceptDevice = std::nullopt)
    {
        return {type, std::move(payload), std::move(accounts), std::move(exceptDevice), std::nullopt};
    }

    static ServerPush toDevice(quint8 type, QByteArray payload, QList<qint64> accounts, QString device)
    {
        return {type, std::move(payload), std::move(accounts), std::nullopt, std::move(device)};
    }

    bool reaches(qint64 uin, const QString &deviceId) const
    {
        if (!accounts.contains(uin)) {
            return false;
        }
        if (onlyDevice) {
            return *onlyDevice == deviceId;
        }
        return !exceptDevice || *exceptDevice != deviceId;
    }
};

} // namespace devserver
