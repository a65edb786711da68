/*
 * Produces the contact screen's wording on request, so that callers hold no literal strings. Each
 * text function passes its English source text through the file-local tr(), which asks Qt for a
 * translation under the "ContactsTexts" context, while uinLabel() joins its parts without a
 * lookup. Nothing is cached: a caller that keeps a returned string has to ask again after a
 * language change.
 */
#include "ui/contacts/ContactsTexts.h"

#include <QCoreApplication>

namespace ContactsTexts {

namespace {

// The English text and the context name together form the lookup key, so changing either one
// detaches the existing translation. When no installed translator knows the key, Qt hands back the
// English text itself.
QString tr(const char *text) { return QCoreApplication::translate("ContactsTexts", text); }

} // namespace

QString contacts() { return tr("Contacts"); }
QString openSavedMessages() { return tr("Open Saved Messages"); }
QString addContact() { return tr("Add Contact"); }
QString search() { return tr("Search"); }
QString nothingFound() { return tr("Nothing found"); }
QString tryAnotherQuery() { return tr("Try another query."); }
QString noContactsYet() { return tr("No contacts yet"); }
// Names the two accepted ways to find a person, as uinOrUsername() does, so the two texts should
// change together.
QString noContactsMessage() { return tr("Add a contact by username or UIN with the button at the top, then open a chat with them."); }
QString bot() { return tr("bot"); }
QString online() { return tr("online"); }
QString deleteAction() { return tr("Delete"); }
QString deleteThisChat() { return tr("Delete this chat?"); }
QString cancel() { return tr("Cancel"); }
QString clear() { return tr("Clear"); }
QString rename() { return tr("Rename"); }
QString note() { return tr("Note"); }
QString voiceCall() { return tr("Voice Call"); }
QString videoCall() { return tr("Video Call"); }
QString openChat() { return tr("Open Chat"); }
QString allowCalls() { return tr("Allow Calls"); }
QString blockCalls() { return tr("Block Calls"); }
QString disableInvisibility() { return tr("Disable Invisibility"); }
QString invisibleCalls() { return tr("Invisible Calls"); }
QString contactName() { return tr("Contact Name"); }
QString nameVisibleOnlyToYou() { return tr("Name visible only to you"); }
QString originalName() { return tr("Original name"); }
QString leaveEmptyHint() { return tr("Leave it empty to use the person's original profile name again."); }
QString save() { return tr("Save"); }
QString contactNameSaved() { return tr("Contact name saved."); }
QString contactNameReset() { return tr("Contact name reset."); }
QString callsHidden() { return tr("Calls from this contact are hidden."); }
QString callsBlocked() { return tr("Calls from this contact are blocked."); }
QString callPrivacyReset() { return tr("Call privacy reset for this contact."); }
QString noteDeleted() { return tr("Note deleted."); }
QString noteSaved() { return tr("Note saved."); }
QString savedMessages() { return tr("Saved Messages"); }
QString userNotFound() { return tr("User not found."); }
QString contactAdded() { return tr("Contact added."); }
QString permissionDenied() { return tr("Permission denied."); }
QString uinOrUsername() { return tr("UIN or @username"); }
// Bypasses tr(), so no translator is consulted: "12345" gives "UIN 12345", and an empty argument
// leaves just the prefix with its trailing space.
QString uinLabel(const QString &uin) { return QStringLiteral("UIN ") + uin; }

} // namespace ContactsTexts
