/*
 * Turns a stored conversation into what the chat list shows: its place in the order, its title,
 * preview, time label, avatar kind and icon. The functions keep no state; what they need beyond
 * the conversation comes in through Context or as arguments, so a changed pin or contact name
 * takes effect only when the caller passes a new Context and calls again. sorted() builds one
 * SortKey per conversation and orders by it, while the text and icon functions each walk a chain
 * of cases in which the first match wins.
 */
#include "ui/chatlist/ChatListRows.h"

#include "db/ConversationSummary.h"

#include "ui/chatlist/ChatListTexts.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ChatListRows {

namespace {

// These are private use code points, so they show as icons only in a font that maps them.
const QString groupIcon = QStringLiteral("\ue7ef");
const QString channelIcon = QStringLiteral("\uef49");
const QString botIcon = QStringLiteral("\uf06c");
const QString bookmarkIcon = QStringLiteral("\ue866");
const QString personIcon = QStringLiteral("\ue7fd");

} // namespace

// A conversation without a peer does not count as saved messages, and the check does not look at
// the type.
bool isSavedMessages(const LocalConversation &conversation, const QString &ownUin)
{
    return conversation.peerUin() && *conversation.peerUin() == ownUin;
}

bool SortKey::operator<(const SortKey &other) const
{
    // Each field is compared only when the ones before it are equal, so an old pinned chat stands
    // above an unpinned one from a minute ago.
    if (saved != other.saved) {
        return saved;
    }
    if (pinned != other.pinned) {
        return pinned;
    }
    if (lastMessageAtMs != other.lastMessageAtMs) {
        return lastMessageAtMs > other.lastMessageAtMs;
    }
    // The id settles equal times. Without it std::sort, which is not stable, could swap such rows
    // from one redraw to the next.
    return conversationId < other.conversationId;
}

SortKey sortKey(const LocalConversation &conversation, const Context &context)
{
    // A conversation without a last message counts as time 0 and so falls below those with a later
    // one in its saved or pinned group.
    return {
        .saved = isSavedMessages(conversation, context.ownUin),
        .pinned = context.pinned.contains(conversation.conversationId()),
        .lastMessageAtMs = conversation.lastMessageAtMs().value_or(0),
        .conversationId = conversation.conversationId(),
    };
}

QList<LocalConversation> sorted(QList<LocalConversation> conversations, const Context &context)
{
    // Sorts small pairs of key and index instead of whole conversations. With keys (pinned, 100)
    // at index 0 and (pinned, 300) at index 1 the order becomes 1, 0.
    std::vector<std::pair<SortKey, qsizetype>> order;
    order.reserve(std::size_t(conversations.size()));
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        order.emplace_back(sortKey(conversations[i], context), i);
    }
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<LocalConversation> out;
    out.reserve(conversations.size());
    for (const auto &[key, index] : order) {
        // Each index occurs once in the order, so no conversation is read after it was moved out.
        out.append(std::move(conversations[index]));
    }
    return out;
}

QString conversationTitle(const LocalConversation &conversation, const Context &context)
{
    const int type = conversation.type();
    // Groups and channels are settled first: contact names and the peer play no part in their
    // titles.
    if (type == LocalConversation::typeGroup || type == LocalConversation::typeChannel) {
        return conversation.title() ? *conversation.title() : ChatListTexts::idLabel(conversation.conversationId());
    }
    if (isSavedMessages(conversation, context.ownUin)) {
        return ChatListTexts::savedMessages();
    }
    if (type == LocalConversation::typePrivate && !conversation.peerUin()) {
        return ChatListTexts::deletedAccount();
    }
    if (type == LocalConversation::typePrivate) {
        // The peer can be dereferenced here because a private conversation without one has
        // returned above. A missing or blank contact name falls through to the stored title, then
        // to the UIN.
        const QString contactName = context.contactNames.value(*conversation.peerUin()).trimmed();
        if (!contactName.isEmpty()) {
            return contactName;
        }
    }
    if (conversation.title()) {
        return *conversation.title();
    }
    if (conversation.peerUin()) {
        return *conversation.peerUin();
    }
    return ChatListTexts::idLabel(conversation.conversationId());
}

QString conversationSubtitle(const std::optional<QString> &lastMessageText)
{
    if (!lastMessageText) {
        return QString();
    }
    // Markers match only as the whole text; a message that merely contains one is shown as
    // written.
    if (*lastMessageText == ConversationSummary::imageMarker()) {
        return ChatListTexts::photo();
    }
    if (*lastMessageText == ConversationSummary::videoMarker()) {
        return ChatListTexts::video();
    }
    if (*lastMessageText == ConversationSummary::voiceMarker()) {
        return ChatListTexts::voiceMessage();
    }
    if (*lastMessageText == ConversationSummary::withoutCopyMarker()) {
        return ChatListTexts::encryptedForOtherDevices();
    }
    return *lastMessageText;
}

QString typingSubtitle(const QString &typingUin, const QString &ownUin, const QString &title)
{
    return ChatListTexts::typing(typingUin == ownUin ? title : typingUin);
}

QString formatTime(const std::optional<QDateTime> &at, const QDate &today, const QLocale &locale)
{
    if (!at) {
        return QString();
    }
    const QDateTime local = at->toLocalTime();
    // Counts calendar days in local time, not spans of 24 hours: a message from 23:50 is one day
    // back at 00:10. Times in the future give a negative count and show as today.
    const qint64 days = local.date().daysTo(today);
    if (days <= 0) {
        return locale.toString(local.time(), QStringLiteral("HH:mm"));
    }
    // Stops at six because seven days back has the same weekday name as today. With today the
    // 17th, the 11th shows its weekday and the 10th shows "10." and the month.
    if (days <= 6) {
        QString weekday = locale.toString(local.date(), QStringLiteral("ddd"));
        // Some locales write short weekday names in lower case; the check keeps the index valid
        // for an empty name.
        if (!weekday.isEmpty()) {
            weekday[0] = weekday[0].toUpper();
        }
        return weekday;
    }
    return locale.toString(local.date(), QStringLiteral("d.MM"));
}

AppAvatarKind::Value conversationAvatarKind(const LocalConversation &conversation, const QString &ownUin)
{
    // Saved messages are tested before the type and the bot flag, whereas conversationTypeIcon
    // tests them last.
    if (isSavedMessages(conversation, ownUin)) {
        return AppAvatarKind::SavedMessages;
    }
    if (conversation.type() == LocalConversation::typeGroup) {
        return AppAvatarKind::Group;
    }
    if (conversation.type() == LocalConversation::typeChannel) {
        return AppAvatarKind::Channel;
    }
    return conversation.isBot() ? AppAvatarKind::Bot : AppAvatarKind::Person;
}

QString conversationTypeIcon(const LocalConversation &conversation, const QString &ownUin)
{
    if (conversation.type() == LocalConversation::typeGroup) {
        return groupIcon;
    }
    if (conversation.type() == LocalConversation::typeChannel) {
        return channelIcon;
    }
    if (conversation.isBot()) {
        return botIcon;
    }
    return isSavedMessages(conversation, ownUin) ? bookmarkIcon : personIcon;
}

bool hasPeerMarks(const LocalConversation &conversation, const QString &ownUin)
{
    // A true result also promises that peerUin() holds a value, which rowFor relies on when it
    // dereferences it.
    return conversation.type() == LocalConversation::typePrivate && conversation.peerUin()
        && *conversation.peerUin() != ownUin;
}

} // namespace ChatListRows
