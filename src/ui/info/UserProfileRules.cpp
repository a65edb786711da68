/*
 * Settles what a profile shows when its sources may be missing or disagree: the looked-up record,
 * the stored contact and the presence event. Each choice tries the sources in a fixed order and
 * ends in a fallback, so the caller can ask before anything has loaded. The functions keep no
 * state of their own.
 */
#include "ui/info/UserProfileRules.h"

#include "ui/info/ProfileTexts.h"
#include "ui/widgets/ConversationSearchSheetViewModel.h"

namespace {

constexpr int contentImage = 1;
constexpr int contentVideo = 2;
constexpr int contentFile = 3;
constexpr int contentVoice = 4;

} // namespace

UserProfileCounters UserProfileCounters::fromMessages(const QList<LocalMessage> &messages)
{
    UserProfileCounters counters{.messages = int(messages.size())};
    for (const LocalMessage &message : messages) {
        // Videos and texts count as messages only: an image, a video, a file and a voice note give
        // messages 4, media 1 and files 2.
        if (message.contentType() == contentImage) {
            ++counters.media;
        } else if (message.contentType() == contentFile || message.contentType() == contentVoice) {
            ++counters.files;
        }
    }
    return counters;
}

namespace UserProfileRules {

QString displayName(const QString &uin, const std::optional<ContactInfo> &record, const std::optional<LocalContact> &contact,
                    const QString &fallback)
{
    if (contact && contact->hasLocalDisplayName()) {
        return contact->localDisplayName()->trimmed();
    }
    // Blank names are passed over, so a record named "  " gives way to the stored server name.
    for (const QString &candidate : {record ? record->displayName : QString(), contact ? contact->serverDisplayName() : QString(),
                                     fallback}) {
        if (!candidate.trimmed().isEmpty()) {
            return candidate.trimmed();
        }
    }
    return ProfileTexts::uinLabel(uin);
}

std::optional<QString> username(const std::optional<ContactInfo> &record, const std::optional<LocalContact> &contact)
{
    // A record without a username does not end the search. The result can still be an empty text,
    // which badge treats like none.
    if (record && record->username) {
        return record->username->trimmed();
    }
    if (contact && contact->username()) {
        return contact->username()->trimmed();
    }
    return std::nullopt;
}

QString badge(const QString &uin, const std::optional<QString> &username)
{
    return username && !username->isEmpty() ? QStringLiteral("@") + *username : ProfileTexts::uinLabel(uin);
}

bool online(const std::optional<PresenceEvent> &presence, const std::optional<LocalContact> &contact)
{
    // An event that says offline wins over a stored online mark; with neither source the person is
    // offline.
    return presence ? presence->isOnline : contact && contact->isOnline();
}

std::optional<QDateTime> lastSeen(const std::optional<PresenceEvent> &presence, const std::optional<LocalContact> &contact)
{
    // Unlike in online, an event that carries no time lets the stored time through.
    if (presence && presence->lastSeenAt) {
        return presence->lastSeenAt;
    }
    return contact ? contact->lastSeenAt() : std::nullopt;
}

QString presenceLabel(bool online, const std::optional<QDateTime> &lastSeen, const QLocale &locale)
{
    if (online) {
        return ProfileTexts::online();
    }
    if (!lastSeen) {
        return ProfileTexts::lastSeenRecently();
    }
    return ProfileTexts::lastSeenAt(ConversationSearchSheetViewModel::timeText(*lastSeen, locale));
}

QString previewText(const LocalMessage &message)
{
    const QString text = message.textContent().value_or(QString()).trimmed();
    switch (message.contentType()) {
    case contentImage:
        return ProfileTexts::media();
    case contentVideo:
        return ProfileTexts::video();
    // A file is listed by its own text and falls back to the general word only when that is blank;
    // images, videos and voice notes ignore their text.
    case contentFile:
        return text.isEmpty() ? ProfileTexts::files() : text;
    case contentVoice:
        return ProfileTexts::voice();
    default:
        return text.isEmpty() ? ProfileTexts::messages() : text;
    }
}

} // namespace UserProfileRules
