#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

// One contact: the server's name, the name the user gave it on this device, presence. Immutable.
class LocalContact
{
public:
    struct Fields
    {
        QString uin{};
        QString serverDisplayName{};
        // As stored, not trimmed.
        std::optional<QString> localDisplayName{};
        std::optional<QString> username{};
        bool isBot = false;
        bool isOnline = false;
        std::optional<qint64> lastSeenAtMs{};

        bool operator==(const Fields &) const = default;
    };

    LocalContact() = default;
    explicit LocalContact(Fields fields) : _fields(std::move(fields)) {}

    const QString &uin() const { return _fields.uin; }
    // The local name, trimmed, when it is not blank; else the server's name.
    QString displayName() const;
    const QString &serverDisplayName() const { return _fields.serverDisplayName; }
    const std::optional<QString> &localDisplayName() const { return _fields.localDisplayName; }
    const std::optional<QString> &username() const { return _fields.username; }
    bool isBot() const { return _fields.isBot; }
    bool isOnline() const { return _fields.isOnline; }
    // As a local date-time.
    std::optional<QDateTime> lastSeenAt() const
    {
        return _fields.lastSeenAtMs ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*_fields.lastSeenAtMs))
                                    : std::nullopt;
    }
    const std::optional<qint64> &lastSeenAtMs() const { return _fields.lastSeenAtMs; }

    // A local name that is not blank and, trimmed, differs from the trimmed server name.
    bool hasLocalDisplayName() const;

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalContact &) const = default;

private:
    Fields _fields;
};
