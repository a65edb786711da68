/*
 * Supplies the translated questions, menu rows and notices for actions on a call history entry.
 * The texts depend only on the arguments: the peer's title goes into the questions, the media type
 * picks the redial button, and the contact's call privacy picks the wording of two menu rows and
 * the notice.
 */
#include "ui/calls/CallHistoryActionText.h"

#include <QCoreApplication>

namespace CallHistoryActionText {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("CallHistoryActions", text); }

} // namespace

QString redialTitle() { return tr("Call again"); }
// The title is put in after translation, so a language can place %1 where its grammar needs it.
QString redialQuestion(const QString &peerTitle) { return tr("Call %1 again?").arg(peerTitle); }

QString redialConfirm(int mediaType)
{
    // A remote desktop entry asks the peer's screen again, not for a voice call.
    switch (mediaType) {
    case 2: return tr("Video Call");
    case 3: return tr("Remote Desktop");
    // The plain number is not checked beforehand, so a value such as 0 or 7 also reads as a voice
    // call.
    default: return tr("Voice Call");
    }
}

QString cancel() { return tr("Cancel"); }
QString deleteTitle() { return tr("Delete Call"); }
QString deleteQuestion(const QString &peerTitle) { return tr("Delete call entry with %1?").arg(peerTitle); }

QStringList menuRows(ContactCallPrivacy privacy)
{
    // Privacy changes the wording of two rows, never their position: for a blocked contact, index
    // 4 is "Allow Calls" and index 5 stays "Invisible Calls".
    return {tr("Note"),
            tr("Voice Call"),
            tr("Video Call"),
            tr("Open Chat"),
            privacy == ContactCallPrivacy::blocked ? tr("Allow Calls") : tr("Block Calls"),
            privacy == ContactCallPrivacy::invisible ? tr("Disable Invisibility") : tr("Invisible Calls"),
            tr("Delete Call")};
}

QString privacyNotice(ContactCallPrivacy privacy)
{
    switch (privacy) {
    case ContactCallPrivacy::invisible: return tr("Calls from this contact are hidden.");
    case ContactCallPrivacy::blocked: return tr("Calls from this contact are blocked.");
    case ContactCallPrivacy::allow: break;
    }
    return tr("Call privacy reset for this contact.");
}

QString noteSaved() { return tr("Note saved."); }
QString noteDeleted() { return tr("Note deleted."); }
QString entryDeleted() { return tr("Call entry deleted."); }
QString roomButton(bool joined) { return joined ? tr("Open room") : tr("Join voice chat"); }

} // namespace CallHistoryActionText
