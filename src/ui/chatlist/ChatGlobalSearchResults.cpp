/*
 * Flattens the grouped results of a global chat search into one list of rows for display. Sections
 * follow a fixed order, from chats and contacts through the kinds of message hits to tasks, and a
 * section with results starts with a header row while an empty one adds nothing. The rows reuse
 * the tile of the chat list, filled from the hit itself and from the callbacks in the sources,
 * which supply avatars, notes and whole conversation tiles. Nothing is kept between calls.
 */
#include "ui/chatlist/ChatGlobalSearchResults.h"

#include "ui/chatlist/ChatListTexts.h"

namespace {

// The id is derived from the section's name, so headers stay distinct as long as the names do.
SearchRow header(const QString &name)
{
    SearchRow row;
    row.id = QStringLiteral("header:") + name;
    row.kind = SearchRow::Header;
    row.tile.title = name;
    return row;
}

// Who wrote the message, as the tile's subtitle begins: anyone where several people write, only
// the user in a private chat (the title names the other), nobody in saved messages.
QString senderPrefix(const LocalMessageSearchHit &hit, const QString &ownUin, bool shared, bool saved)
{
    const QString &sender = hit.message().senderUin();
    // Without a sender there is nobody to name, so the subtitle is the preview text alone.
    if (saved || sender.isEmpty()) {
        return {};
    }
    if (sender == ownUin) {
        return ChatListTexts::you() + QStringLiteral(": ");
    }
    if (!shared) {
        return {};
    }
    // The name is trimmed before the test, so a missing name and one made of blanks both fall back
    // to the UIN label.
    const QString name = hit.senderName().value_or(QString()).trimmed();
    return (name.isEmpty() ? ChatListTexts::uinLabel(sender) : name) + QStringLiteral(": ");
}

SearchRow messageRow(const QString &section, const LocalMessageSearchHit &hit, const SearchRowSources &sources)
{
    SearchRow row;
    // The section is part of the id because one message may be found in several sections: message
    // 42 can appear as "message:42" and as "link:42" without a clash.
    row.id = section + QLatin1Char(':') + QString::number(hit.message().messageId());
    row.kind = SearchRow::Message;
    row.messageId = hit.message().messageId();
    row.tile.conversationId = hit.conversationId();
    row.tile.type = hit.conversationType();
    row.tile.title = hit.conversationTitle();
    const bool group = hit.conversationType() == LocalConversation::typeGroup;
    const bool channel = hit.conversationType() == LocalConversation::typeChannel;
    // A conversation whose peer is the user counts as saved messages. This test does not look at
    // the type, so the avatar choice below asks for group and channel first.
    const bool saved = hit.peerUin() && *hit.peerUin() == sources.ownUin;
    row.tile.subtitle = senderPrefix(hit, sources.ownUin, group || channel, saved) + hit.previewText();
    row.tile.avatarKind = group ? AppAvatarKind::Group
                          : channel ? AppAvatarKind::Channel
                          : saved   ? AppAvatarKind::SavedMessages
                                    : AppAvatarKind::Person;
    // Private chats take the avatar of the other person, groups and channels that of the
    // conversation. Saved messages and other types keep an empty path and rely on the avatar kind.
    if (hit.conversationType() == LocalConversation::typePrivate && hit.peerUin() && !saved) {
        row.tile.avatarPath = sources.avatarPathForUin(*hit.peerUin());
    } else if (group || channel) {
        // The hit carries only some fields of a conversation, so a temporary one is built with
        // just those to ask for the avatar.
        row.tile.avatarPath = sources.avatarPathForConversation(LocalConversation(
            {.conversationId = hit.conversationId(), .type = hit.conversationType(), .title = hit.conversationTitle(),
             .avatarRef = hit.conversationAvatarRef(), .avatarPath = hit.conversationAvatarPath()}));
    }
    return row;
}

void appendMessages(QList<SearchRow> &rows, const QString &name, const QString &section,
                    const QList<LocalMessageSearchHit> &hits, const SearchRowSources &sources)
{
    // Returns before the header is added, so no heading stands without rows below it.
    if (hits.isEmpty()) {
        return;
    }
    rows.append(header(name));
    for (const LocalMessageSearchHit &hit : hits) {
        rows.append(messageRow(section, hit, sources));
    }
}

} // namespace

QString contactSearchSubtitle(const LocalContact &contact)
{
    const QString username = contact.username().value_or(QString()).trimmed();
    // A contact with the username "anna" reads "@anna"; a missing or blank username gives the UIN
    // label.
    return username.isEmpty() ? ChatListTexts::uinLabel(contact.uin()) : QLatin1Char('@') + username;
}

QString taskSearchTitle(const LocalConversation &task)
{
    // Only the presence of a title is tested; the id label stands in when there is none.
    return task.title() ? *task.title() : ChatListTexts::idLabel(task.conversationId());
}

QString taskSearchSubtitle(const LocalConversation &task)
{
    const QString description = task.taskDescription().value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        return description;
    }
    // The assignee comes before the owner. With neither, the subtitle stays empty.
    const std::optional<QString> person = task.taskAssigneeUin() ? task.taskAssigneeUin() : task.taskOwnerUin();
    return person ? ChatListTexts::uinLabel(*person) : QString();
}

QList<SearchRow> searchRows(const ChatGlobalSearchResults &results, const SearchRowSources &sources)
{
    QList<SearchRow> rows;
    if (!results.conversations.isEmpty()) {
        rows.append(header(ChatListTexts::chats()));
        for (const LocalConversation &conversation : results.conversations) {
            SearchRow row;
            row.id = QStringLiteral("chat:") + QString::number(conversation.conversationId());
            row.kind = SearchRow::Conversation;
            // The whole tile comes from the callback, so a chat found by search is filled the same
            // way wherever that callback is used.
            row.tile = sources.conversationRow(conversation);
            rows.append(std::move(row));
        }
    }
    if (!results.contacts.isEmpty()) {
        rows.append(header(ChatListTexts::contacts()));
        for (const LocalContact &contact : results.contacts) {
            SearchRow row;
            row.id = QStringLiteral("contact:") + contact.uin();
            row.kind = SearchRow::Contact;
            row.uin = contact.uin();
            row.tile.title = contact.displayName();
            row.tile.subtitle = contactSearchSubtitle(contact);
            row.tile.avatarKind = contact.isBot() ? AppAvatarKind::Bot : AppAvatarKind::Person;
            row.tile.avatarPath = sources.avatarPathForUin(contact.uin());
            row.tile.online = contact.isOnline();
            row.tile.privateNote = sources.hasPrivateNote(contact.uin());
            rows.append(std::move(row));
        }
    }
    // The last text argument becomes the id prefix of the rows, so it must differ between these
    // calls.
    appendMessages(rows, ChatListTexts::messages(), QStringLiteral("message"), results.messages, sources);
    appendMessages(rows, ChatListTexts::links(), QStringLiteral("link"), results.links, sources);
    appendMessages(rows, ChatListTexts::media(), QStringLiteral("media"), results.media, sources);
    appendMessages(rows, ChatListTexts::files(), QStringLiteral("file"), results.files, sources);
    appendMessages(rows, ChatListTexts::voice(), QStringLiteral("voice"), results.voice, sources);
    if (!results.tasks.isEmpty()) {
        rows.append(header(ChatListTexts::tasks()));
        for (const LocalConversation &task : results.tasks) {
            SearchRow row;
            row.id = QStringLiteral("task:") + QString::number(task.conversationId());
            row.kind = SearchRow::Task;
            row.tile.conversationId = task.conversationId();
            row.tile.type = task.type();
            row.tile.title = taskSearchTitle(task);
            row.tile.subtitle = taskSearchSubtitle(task);
            row.tile.avatarKind = AppAvatarKind::Group;
            // The same choice as in taskSearchSubtitle, so that the avatar and a subtitle naming a
            // person agree. Change both together.
            const std::optional<QString> person = task.taskAssigneeUin() ? task.taskAssigneeUin() : task.taskOwnerUin();
            if (person) {
                row.tile.avatarPath = sources.avatarPathForUin(*person);
            }
            rows.append(std::move(row));
        }
    }
    return rows;
}
