/*
 * Supplies the profile's wording by looking each English string up in the installed translation.
 * Nothing is cached: each call translates again, so a caller that reads a text anew after a
 * language change gets the new language.
 */
#include "ui/info/ProfileTexts.h"

#include <QCoreApplication>

namespace ProfileTexts {

namespace {

// The English text is the lookup key together with the context, so rewording a string here also
// needs the same change in the translation files. Without a matching entry Qt returns the text it
// was given, and the English shows.
QString tr(const char *text) { return QCoreApplication::translate("ProfileTexts", text); }

} // namespace

QString call() { return tr("Call"); }
QString video() { return tr("Video"); }
QString notifications() { return tr("Notifications"); }
QString search() { return tr("Search"); }
QString tasks() { return tr("Tasks"); }
QString encryption() { return tr("Encryption"); }
QString more() { return tr("More"); }
QString openChat() { return tr("Open Chat"); }
// Left out of the translation on purpose of sameness: it matches the prefix that uinLabel writes.
QString uin() { return QStringLiteral("UIN"); }
QString lastSeen() { return tr("Last seen"); }
QString messages() { return tr("Messages"); }
QString media() { return tr("Media"); }
QString files() { return tr("Files"); }
QString voice() { return tr("Voice"); }
QString commonGroups() { return tr("Common groups"); }
QString noCommonGroups() { return tr("No common groups yet."); }
QString online() { return tr("online"); }
QString lastSeenRecently() { return tr("last seen recently"); }
// The trailing space is part of the lookup key and parts the phrase from the time: "14:05" gives
// "last seen at 14:05".
QString lastSeenAt(const QString &time) { return tr("last seen at ") + time; }
QString rename() { return tr("Rename"); }
QString clearMessages() { return tr("Clear messages"); }
QString clearQuestion() { return tr("Delete this chat and its messages for you on all your devices? The other person keeps theirs."); }
QString blockCalls() { return tr("Block Calls"); }
QString allowCalls() { return tr("Allow Calls"); }
QString invisibleCalls() { return tr("Invisible Calls"); }
QString disableInvisibility() { return tr("Disable Invisibility"); }
QString callsBlocked() { return tr("Calls from this contact are blocked."); }
QString callsHidden() { return tr("Calls from this contact are hidden."); }
QString callPrivacyReset() { return tr("Call privacy reset for this contact."); }
QString contactName() { return tr("Contact Name"); }
QString nameVisibleOnlyToYou() { return tr("Name visible only to you"); }
// Only the words are translated; the colon and the name are joined on afterwards, as in "Original
// name: Ann".
QString originalName(const QString &name) { return tr("Original name") + QStringLiteral(": ") + name; }
QString leaveEmptyHint() { return tr("Leave it empty to use the person's original profile name again."); }
QString save() { return tr("Save"); }
QString cancel() { return tr("Cancel"); }
QString contactNameSaved() { return tr("Contact name saved."); }
QString contactNameReset() { return tr("Contact name reset."); }
QString safetyNumber() { return tr("Safety number"); }
QString compareHint() { return tr("Compare this number with your contact using another channel."); }
QString keysChanged() { return tr("This chat's device keys changed. Verify the safety number before trusting new messages."); }
QString ok() { return tr("OK"); }
QString uinLabel(const QString &uin) { return QStringLiteral("UIN ") + uin; }

} // namespace ProfileTexts
