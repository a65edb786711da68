#pragma once

#include <QString>

// The chat list's, its search's and its creation dialogs' texts in the active language
// (AppLocalizations installs the translation). English is the source; the Russian forms live in
// the translation files.
namespace ChatListTexts {

QString chats();
QString newChannel();
QString newGroup();
QString search();
QString noChatsYet();
QString noChatsMessage();
QString savedMessages();
QString deletedAccount();
QString photo();
// A last message this device has no copy of.
QString encryptedForOtherDevices();
QString video();
QString voiceMessage();
QString typing(const QString &who);
QString pinChat();
QString unpinChat();
QString deleteAction();
QString chatPinned();
QString chatUnpinned();
QString leaveAndDelete();
QString deleteThisChat();
QString ownedGroupWarning();
QString cancel();
QString clear();
QString chatDeleted();
QString userNotFound();
QString permissionDenied();
QString uinLabel(const QString &uin);
// The user, naming the sender of their own message.
QString you();
QString idLabel(qint64 conversationId);

// Search.
QString contacts();
QString messages();
QString links();
QString media();
QString files();
QString voice();
QString tasks();
QString nothingFound();
QString tryAnotherQuery();

// Creation.
QString groupTitle();
QString participants();
QString chooseContacts();
QString noContactsForGroup();
QString channelTitle();

} // namespace ChatListTexts
