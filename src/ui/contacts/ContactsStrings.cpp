/*
 * Gives QML the contacts screen's texts as properties of one process-wide object. Each getter
 * passes on the ContactsTexts function of the same name and stores nothing, so once the language
 * changes and changed() fires, bindings read the getters again and receive the new words.
 */
#include "ui/contacts/ContactsStrings.h"

#include "ui/contacts/ContactsTexts.h"
#include "ui/l10n/AppLocalizations.h"

#include <QJSEngine>

// Connects signal to signal, so a language change is passed straight on as this object's own
// changed().
ContactsStrings::ContactsStrings()
{
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &ContactsStrings::changed);
}

// The factory the QML engine calls for the singleton. Both arguments go unused because the object
// is not tied to one engine.
ContactsStrings *ContactsStrings::create(QQmlEngine *, QJSEngine *)
{
    // Created on the first call and kept until the process ends; further engines receive the same
    // object.
    static auto *strings = new ContactsStrings;
    // Without this an engine could delete the object it was given, and the static pointer would
    // then lead to freed memory for the next caller.
    QJSEngine::setObjectOwnership(strings, QJSEngine::CppOwnership);
    return strings;
}

// From here on no text is cached; a copy kept in a member would stay in the old language after a
// switch.
QString ContactsStrings::contacts() const { return ContactsTexts::contacts(); }
QString ContactsStrings::openSavedMessages() const { return ContactsTexts::openSavedMessages(); }
QString ContactsStrings::addContact() const { return ContactsTexts::addContact(); }
QString ContactsStrings::search() const { return ContactsTexts::search(); }
QString ContactsStrings::nothingFound() const { return ContactsTexts::nothingFound(); }
QString ContactsStrings::tryAnotherQuery() const { return ContactsTexts::tryAnotherQuery(); }
QString ContactsStrings::noContactsYet() const { return ContactsTexts::noContactsYet(); }
QString ContactsStrings::noContactsMessage() const { return ContactsTexts::noContactsMessage(); }
// The same words as in a row's subtitle, which ContactRows takes from ContactsTexts directly.
QString ContactsStrings::bot() const { return ContactsTexts::bot(); }
QString ContactsStrings::online() const { return ContactsTexts::online(); }
QString ContactsStrings::deleteAction() const { return ContactsTexts::deleteAction(); }
QString ContactsStrings::deleteThisChat() const { return ContactsTexts::deleteThisChat(); }
QString ContactsStrings::cancel() const { return ContactsTexts::cancel(); }
QString ContactsStrings::clear() const { return ContactsTexts::clear(); }
QString ContactsStrings::rename() const { return ContactsTexts::rename(); }
QString ContactsStrings::voiceCall() const { return ContactsTexts::voiceCall(); }
QString ContactsStrings::videoCall() const { return ContactsTexts::videoCall(); }
QString ContactsStrings::openChat() const { return ContactsTexts::openChat(); }
// This and the next three are the labels actionsFor() chooses between by call privacy.
QString ContactsStrings::allowCalls() const { return ContactsTexts::allowCalls(); }
QString ContactsStrings::blockCalls() const { return ContactsTexts::blockCalls(); }
QString ContactsStrings::disableInvisibility() const { return ContactsTexts::disableInvisibility(); }
QString ContactsStrings::invisibleCalls() const { return ContactsTexts::invisibleCalls(); }
QString ContactsStrings::contactName() const { return ContactsTexts::contactName(); }
QString ContactsStrings::nameVisibleOnlyToYou() const { return ContactsTexts::nameVisibleOnlyToYou(); }
QString ContactsStrings::originalName() const { return ContactsTexts::originalName(); }
QString ContactsStrings::leaveEmptyHint() const { return ContactsTexts::leaveEmptyHint(); }
QString ContactsStrings::save() const { return ContactsTexts::save(); }
// Also sent by the view model as a notice after a rename, like the reset text below.
QString ContactsStrings::contactNameSaved() const { return ContactsTexts::contactNameSaved(); }
QString ContactsStrings::contactNameReset() const { return ContactsTexts::contactNameReset(); }
QString ContactsStrings::callsHidden() const { return ContactsTexts::callsHidden(); }
QString ContactsStrings::callsBlocked() const { return ContactsTexts::callsBlocked(); }
QString ContactsStrings::callPrivacyReset() const { return ContactsTexts::callPrivacyReset(); }
QString ContactsStrings::noteDeleted() const { return ContactsTexts::noteDeleted(); }
QString ContactsStrings::noteSaved() const { return ContactsTexts::noteSaved(); }
// Also the title of the dialog that openSavedMessages() opens.
QString ContactsStrings::savedMessages() const { return ContactsTexts::savedMessages(); }
QString ContactsStrings::userNotFound() const { return ContactsTexts::userNotFound(); }
QString ContactsStrings::contactAdded() const { return ContactsTexts::contactAdded(); }
QString ContactsStrings::permissionDenied() const { return ContactsTexts::permissionDenied(); }
QString ContactsStrings::uinOrUsername() const { return ContactsTexts::uinOrUsername(); }
