/*
 * Holds the wording of the info pages as small functions, each looking its text up in the
 * installed translations when called. Callers choose between the group and channel variants
 * themselves.
 */
#include "ui/info/InfoTexts.h"

#include <QCoreApplication>

namespace InfoTexts {

namespace {

// The English text is the lookup key as well as the fallback, so rewording a string here loses its
// existing translations until the catalogues are updated. A text fetched earlier does not follow a
// later language change; it has to be asked for again.
QString tr(const char *text) { return QCoreApplication::translate("InfoTexts", text); }

} // namespace

QString muted() { return tr("Muted"); }
QString defaultSettings() { return tr("Default settings"); }
// Carries no colon: the notification summary appends ": " and the list of switched-off parts
// itself.
QString custom() { return tr("Custom"); }
QString sound() { return tr("Sound"); }
QString vibration() { return tr("Vibration"); }
QString popup() { return tr("Pop-up"); }
QString makeAdmin() { return tr("Make Admin"); }
QString dismissAdmin() { return tr("Dismiss Admin"); }
QString transferOwnership() { return tr("Transfer Ownership"); }
QString restrictSending() { return tr("Restrict Sending"); }
QString allowSending() { return tr("Allow Sending"); }
// Group and channel have complete strings of their own instead of an inserted word, so a
// translation can inflect each one freely.
QString banFromGroup() { return tr("Ban from Group"); }
QString banFromChannel() { return tr("Ban from Channel"); }
QString unbanInGroup() { return tr("Unban in Group"); }
QString unbanInChannel() { return tr("Unban in Channel"); }
QString removeFromGroup() { return tr("Remove from Group"); }
QString removeFromChannel() { return tr("Remove from Channel"); }
// The name goes in after translation, so a translator can move %1 within the sentence but has to
// keep it, or the name is lost. A name that itself contains "%1" stays as typed, because arg()
// runs once.
QString removeFromThisGroup(const QString &name) { return tr("Remove %1 from this group?").arg(name); }
QString removeFromThisChannel(const QString &name) { return tr("Remove %1 from this channel?").arg(name); }
QString banFromThisGroup(const QString &name) { return tr("Ban %1 from this group?").arg(name); }
QString banFromThisChannel(const QString &name) { return tr("Ban %1 from this channel?").arg(name); }
QString transferOwnershipTo(const QString &name) { return tr("Transfer ownership to %1?").arg(name); }
QString noParticipantsYet() { return tr("No participants yet."); }
// Plural forms, which the members dialog uses as its title; member() and subscriber() are the
// singular ones.
QString participants() { return tr("Participants"); }
QString subscribers() { return tr("Subscribers"); }
QString member() { return tr("Member"); }
QString subscriber() { return tr("Subscriber"); }
QString owner() { return tr("Owner"); }
QString admin() { return tr("Admin"); }
QString banned() { return tr("Banned"); }
QString readOnly() { return tr("Read only"); }
QString invite() { return tr("Invite"); }
QString addSubscribers() { return tr("Add subscribers"); }
QString addParticipants() { return tr("Add participants"); }
QString noContactsToInvite() { return tr("No contacts available to invite."); }
QString notReadyYet() { return tr("This action is not ready yet."); }
QString notifications() { return tr("Notifications"); }
QString leaveGroup() { return tr("Leave Group"); }
QString unsubscribe() { return tr("Unsubscribe"); }
// A full question without a placeholder, separate from the shorter leaveGroup() label.
QString leaveThisGroup() { return tr("Leave this group?"); }
QString unsubscribeFromThisChannel() { return tr("Unsubscribe from this channel?"); }
QString messages() { return tr("Messages"); }
QString media() { return tr("Media"); }
QString files() { return tr("Files"); }
QString music() { return tr("Music"); }
QString voice() { return tr("Voice"); }
QString links() { return tr("Links"); }
QString gifs() { return tr("GIFs"); }
QString search() { return tr("Search"); }
QString changePhoto() { return tr("Change Photo"); }
QString manageParticipants() { return tr("Manage Participants"); }
QString manageSubscribers() { return tr("Manage Subscribers"); }
QString groupCall() { return tr("Group call"); }
QString tasks() { return tr("Tasks"); }
QString more() { return tr("More"); }
QString takePhoto() { return tr("Take Photo"); }
QString chooseFromGallery() { return tr("Choose from Gallery"); }
QString removePhoto() { return tr("Remove Photo"); }
QString profileUpdated() { return tr("Profile updated."); }

} // namespace InfoTexts
