/*
 * Forwards QML's reads of the chat list texts to ChatListTexts, looking the text up on each read
 * instead of storing it. One object serves the whole process, and its changed signal repeats the
 * localization's, which makes QML bindings read the getters again after a language switch.
 */
#include "ui/chatlist/ChatListStrings.h"

#include "ui/chatlist/ChatListTexts.h"
#include "ui/l10n/AppLocalizations.h"

#include <QJSEngine>

ChatListStrings::ChatListStrings()
{
    // Signal to signal: nothing is cached here, so telling the bindings to read again is all a
    // language change needs.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &ChatListStrings::changed);
}

ChatListStrings *ChatListStrings::create(QQmlEngine *, QJSEngine *)
{
    // Built on the first call and handed out again by later ones; it is not deleted.
    static auto *strings = new ChatListStrings;
    // Without this the QML engine would own the singleton and delete it on teardown, leaving the
    // static pointer dangling for the next engine.
    QJSEngine::setObjectOwnership(strings, QJSEngine::CppOwnership);
    return strings;
}

QString ChatListStrings::chats() const { return ChatListTexts::chats(); }
QString ChatListStrings::newChannel() const { return ChatListTexts::newChannel(); }
QString ChatListStrings::newGroup() const { return ChatListTexts::newGroup(); }
QString ChatListStrings::search() const { return ChatListTexts::search(); }
QString ChatListStrings::noChatsYet() const { return ChatListTexts::noChatsYet(); }
QString ChatListStrings::noChatsMessage() const { return ChatListTexts::noChatsMessage(); }
QString ChatListStrings::deleteAction() const { return ChatListTexts::deleteAction(); }
QString ChatListStrings::cancel() const { return ChatListTexts::cancel(); }
QString ChatListStrings::clear() const { return ChatListTexts::clear(); }
QString ChatListStrings::nothingFound() const { return ChatListTexts::nothingFound(); }
QString ChatListStrings::tryAnotherQuery() const { return ChatListTexts::tryAnotherQuery(); }
QString ChatListStrings::groupTitle() const { return ChatListTexts::groupTitle(); }
QString ChatListStrings::participants() const { return ChatListTexts::participants(); }
QString ChatListStrings::chooseContacts() const { return ChatListTexts::chooseContacts(); }
QString ChatListStrings::noContactsForGroup() const { return ChatListTexts::noContactsForGroup(); }
QString ChatListStrings::channelTitle() const { return ChatListTexts::channelTitle(); }
