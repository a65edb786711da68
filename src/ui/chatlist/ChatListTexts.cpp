/*
 * Produces the chat list's texts by looking up English source strings through Qt's translation
 * system at the moment of the call. The functions keep no state, so a text fetched earlier stays
 * in its old language until the caller asks again. Labels built from a UIN or a conversation id
 * bypass translation, and the typing text joins a name to a translated part.
 */
#include "ui/chatlist/ChatListTexts.h"

#include <QCoreApplication>

namespace ChatListTexts {

namespace {

// The context name and the English text together form the lookup key, so both must match the
// translation files exactly. Qt returns the English text when there is no match; rewording a
// literal below therefore drops its translation until those files follow.
QString tr(const char *text) { return QCoreApplication::translate("ChatListTexts", text); }

} // namespace

QString chats() { return tr("Chats"); }
QString newChannel() { return tr("New Channel"); }
QString newGroup() { return tr("New Group"); }
QString search() { return tr("Search"); }
QString noChatsYet() { return tr("No chats yet"); }
QString noChatsMessage() { return tr("Start a conversation from the Contacts tab, or create a group or a channel with the buttons at the top."); }
QString savedMessages() { return tr("Saved Messages"); }
QString deletedAccount() { return tr("Deleted Account"); }
QString photo() { return tr("Photo"); }
QString encryptedForOtherDevices()
{
    return tr("Encrypted for your other devices");
}
QString video() { return tr("Video"); }
QString voiceMessage() { return tr("Voice message"); }
// The name comes first in every language, as only the part after the space is translated: "Ann"
// gives "Ann typing...". An empty name would leave a leading space.
QString typing(const QString &who) { return who + QLatin1Char(' ') + tr("typing..."); }
QString pinChat() { return tr("Pin Chat"); }
QString unpinChat() { return tr("Unpin Chat"); }
QString deleteAction() { return tr("Delete"); }
QString chatPinned() { return tr("Chat pinned."); }
QString chatUnpinned() { return tr("Chat unpinned."); }
QString leaveAndDelete() { return tr("Leave and delete this chat?"); }
QString deleteThisChat() { return tr("Delete this chat?"); }
QString ownedGroupWarning()
{
    return tr("You own this group. Leaving removes every member and deletes the group for everyone.");
}
QString cancel() { return tr("Cancel"); }
QString clear() { return tr("Clear"); }
QString chatDeleted() { return tr("Chat deleted."); }
QString userNotFound() { return tr("User not found."); }
QString permissionDenied() { return tr("Permission denied."); }
// The same in both languages.
QString uinLabel(const QString &uin) { return QStringLiteral("UIN ") + uin; }
QString you() { return tr("You"); }
// Plain decimal digits without group separators: 1234 gives "#1234".
QString idLabel(qint64 conversationId) { return QLatin1Char('#') + QString::number(conversationId); }

QString contacts() { return tr("Contacts"); }
QString messages() { return tr("Messages"); }
QString links() { return tr("Links"); }
QString media() { return tr("Media"); }
QString files() { return tr("Files"); }
QString voice() { return tr("Voice"); }
QString tasks() { return tr("Tasks"); }
QString nothingFound() { return tr("Nothing found"); }
QString tryAnotherQuery() { return tr("Try another query."); }

QString groupTitle() { return tr("Group Title"); }
QString participants() { return tr("Participants"); }
QString chooseContacts() { return tr("Choose contacts now or invite them later."); }
QString noContactsForGroup() { return tr("No contacts yet. Create the group now and invite people later."); }
QString channelTitle() { return tr("Channel Title"); }

} // namespace ChatListTexts
