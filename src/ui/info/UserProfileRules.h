#pragma once

#include "db/LocalContact.h"
#include "db/LocalMessage.h"
#include "protocol/ContactMessages.h"
#include "protocol/PresenceEvent.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// Counters over the private conversation with a person: its newest messages, the images among
// them, and the files and voice notes. Immutable.
struct UserProfileCounters
{
    int messages = 0;
    int media = 0;
    int files = 0;

    // Over at most the newest 300 messages (the caller reads no more).
    static UserProfileCounters fromMessages(const QList<LocalMessage> &messages);
    bool operator==(const UserProfileCounters &) const = default;
};

// How a person's profile names and describes them, from what the server said, what is stored and
// what the opener knew.
namespace UserProfileRules {

// A local name set apart from the server's, else the server's, the stored, the opener's, else "UIN n".
QString displayName(const QString &uin, const std::optional<ContactInfo> &record, const std::optional<LocalContact> &contact,
                    const QString &fallback);
std::optional<QString> username(const std::optional<ContactInfo> &record, const std::optional<LocalContact> &contact);
// "@name", else "UIN n".
QString badge(const QString &uin, const std::optional<QString> &username);
// The presence event of this connection beats what is stored.
bool online(const std::optional<PresenceEvent> &presence, const std::optional<LocalContact> &contact);
std::optional<QDateTime> lastSeen(const std::optional<PresenceEvent> &presence, const std::optional<LocalContact> &contact);
// "online", "last seen recently" or "last seen at " and the time.
QString presenceLabel(bool online, const std::optional<QDateTime> &lastSeen, const QLocale &locale);
// A message as the in-conversation search lists it.
QString previewText(const LocalMessage &message);

} // namespace UserProfileRules
