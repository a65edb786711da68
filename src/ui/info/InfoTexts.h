#pragma once

#include <QString>

// The info pages' texts in the active language (AppLocalizations installs the translation).
// English is the source; the Russian forms live in the translation files under "InfoTexts", which
// the pages' QML also reads through qsTranslate. NAME parts take the person's display name.
namespace InfoTexts {

QString muted();
QString defaultSettings();
QString custom();
QString sound();
QString vibration();
QString popup();
QString makeAdmin();
QString dismissAdmin();
QString transferOwnership();
QString restrictSending();
QString allowSending();
QString banFromGroup();
QString banFromChannel();
QString unbanInGroup();
QString unbanInChannel();
QString removeFromGroup();
QString removeFromChannel();
QString removeFromThisGroup(const QString &name);
QString removeFromThisChannel(const QString &name);
QString banFromThisGroup(const QString &name);
QString banFromThisChannel(const QString &name);
QString transferOwnershipTo(const QString &name);
QString noParticipantsYet();
QString participants();
QString subscribers();
QString member();
QString subscriber();
QString owner();
QString admin();
QString banned();
QString readOnly();
QString invite();
QString addSubscribers();
QString addParticipants();
QString noContactsToInvite();
QString notReadyYet();
QString notifications();
QString leaveGroup();
QString unsubscribe();
QString leaveThisGroup();
QString unsubscribeFromThisChannel();
QString messages();
QString media();
QString files();
QString music();
QString voice();
QString links();
QString gifs();
QString search();
QString changePhoto();
QString manageParticipants();
QString manageSubscribers();
QString groupCall();
QString tasks();
QString more();
QString takePhoto();
QString chooseFromGallery();
QString removePhoto();
QString profileUpdated();

} // namespace InfoTexts
