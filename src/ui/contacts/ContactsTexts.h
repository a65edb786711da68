#pragma once

#include <QString>

// The contacts screen's texts in the active language (AppLocalizations installs the translation).
// English is the source; the Russian forms live in the translation files.
namespace ContactsTexts {

QString contacts();
QString openSavedMessages();
QString addContact();
QString search();
QString nothingFound();
QString tryAnotherQuery();
QString noContactsYet();
QString noContactsMessage();
QString bot();
QString online();
QString deleteAction();
QString deleteThisChat();
QString cancel();
QString clear();
QString rename();
QString note();
QString voiceCall();
QString videoCall();
QString openChat();
QString allowCalls();
QString blockCalls();
QString disableInvisibility();
QString invisibleCalls();
QString contactName();
QString nameVisibleOnlyToYou();
QString originalName();
QString leaveEmptyHint();
QString save();
QString contactNameSaved();
QString contactNameReset();
QString callsHidden();
QString callsBlocked();
QString callPrivacyReset();
QString noteDeleted();
QString noteSaved();
QString savedMessages();
QString userNotFound();
QString contactAdded();
QString permissionDenied();
QString uinOrUsername();
// The same in both languages.
QString uinLabel(const QString &uin);

} // namespace ContactsTexts
