/*
 * Supplies wording for the conversation page, from pins and calls to tasks, transcription and
 * attachment errors, translated when called. Plain texts go through a local helper that fixes the
 * context; texts with values look up a template first and fill its placeholders afterwards. A few
 * strings step outside that path, either because they are the same in both languages or because
 * one English word needs two translations. No result is stored, so a language change shows only
 * once the caller asks again.
 */
#include "ui/conversation/ConversationTexts.h"

#include "media/MediaService.h"
#include "ui/widgets/ByteSizeText.h"

#include <QCoreApplication>

namespace ConversationTexts {

namespace {

// Has no parameter for a disambiguation, so equal literals passed here always get the same
// translation. A text that needs its own meaning calls translate directly, as openTask() and
// openButton() do.
QString tr(const char *text) { return QCoreApplication::translate("ConversationTexts", text); }

} // namespace

QString savedMessages() { return tr("Saved Messages"); }
QString remoteDesktop() { return tr("Remote Desktop"); }
QString keysChanged() { return tr("This chat's device keys changed. Verify the safety number before trusting new messages."); }
// The lookup has to see the template with %1 still in it; filling the number in first would give a
// key that no translation has. A count of 3 gives "3 pinned" in English, and %1 without L puts no
// group separators in large numbers.
QString pinnedCount(int count) { return tr("%1 pinned").arg(count); }
QString originalUnavailable() { return tr("Original message is unavailable."); }
QString unpinMessage() { return tr("Unpin Message"); }
QString messagePinned() { return tr("Message pinned."); }
QString messageUnpinned() { return tr("Message unpinned."); }
QString me() { return tr("Me"); }
QString photo() { return tr("Photo"); }
QString voiceMessage() { return tr("Voice message"); }
QString file() { return tr("File"); }
QString openToClaim() { return tr("Open to claim"); }
QString edited() { return tr("edited"); }
// The same English words in both languages.
QString forwardedFrom() { return QStringLiteral("Forwarded from"); }
QString forwarded() { return tr("Forwarded"); }
// Plain joining without a lookup: "12345" becomes "UIN 12345" in either language, and an empty uin
// leaves just the prefix with its trailing space.
QString uinLabel(const QString &uin) { return QStringLiteral("UIN ") + uin; }

// The ellipsis is the single character, not three dots, and belongs to the lookup key. Typing
// "..." here would miss the existing translation and show the English.
QString calling() { return tr("Calling…"); }
QString startingVideoCall() { return tr("Starting video call…"); }
QString incomingVoiceCall() { return tr("Incoming voice call"); }
QString incomingVideoCall() { return tr("Incoming video call"); }
QString ringing() { return tr("Ringing…"); }
QString callConnected() { return tr("Call connected"); }
QString callDeclined() { return tr("Call declined"); }
QString callEnded() { return tr("Call ended"); }
QString missedCall() { return tr("Missed call"); }
QString remoteDesktopRequestSent() { return tr("Remote desktop request sent"); }
QString remoteDesktopSessionActive() { return tr("Remote desktop session active"); }
QString remoteDesktopSessionEnded() { return tr("Remote desktop session ended"); }
QString voiceChat() { return tr("Voice chat"); }
// The name goes in through %1 rather than by joining, so a translation can place it anywhere in
// the sentence. The name itself is inserted as it is and not translated.
QString startedVoiceChat(const QString &actor) { return tr("%1 started a voice chat").arg(actor); }
QString joinedVoiceChat(const QString &participant) { return tr("%1 joined the voice chat").arg(participant); }
QString leftVoiceChat(const QString &participant) { return tr("%1 left the voice chat").arg(participant); }
QString endedVoiceChat(const QString &actor) { return tr("%1 ended the voice chat").arg(actor); }
QString participants() { return tr("Participants"); }
QString openRoom() { return tr("Open room"); }
QString voiceChatActive() { return tr("Voice chat active"); }
QString participantCount(int count) { return tr("%1 participants").arg(count); }
QString inThisRoom() { return tr("You are in this room."); }
QString joinToAppear() { return tr("Join this room to appear in the participant list."); }
QString joinVoiceChat() { return tr("Join voice chat"); }
QString endForAll() { return tr("End for all"); }
QString overdue() { return tr("Overdue"); }
QString withoutCopyHere()
{
    return tr("Earlier messages were encrypted for your other devices and can't be shown on this one.");
}
QString inProgress() { return tr("In progress"); }
QString done() { return tr("Done"); }
QString canceled() { return tr("Canceled"); }
// The third argument separates this "Open", a state, from the one on a button, since a language
// may need two different words. It is part of the key, so the translation files must carry the
// same "task status".
QString openTask() { return QCoreApplication::translate("ConversationTexts", "Open", "task status"); }
QString noDeadline() { return tr("No deadline"); }
QString owner(const QString &label) { return tr("Owner: %1").arg(label); }
// Both values go into one arg call, which fills the placeholders in a single pass. With label
// "A%2" and due "5 May" this gives "Assignee: A%2 · 5 May"; two chained calls would also replace
// the %2 inside the label and give "Assignee: A5 May · 5 May".
QString assignee(const QString &label, const QString &due) { return tr("Assignee: %1 · %2").arg(label, due); }
QString takeInWork() { return tr("Take in work"); }
QString openButton() { return QCoreApplication::translate("ConversationTexts", "Open", "button"); }
// Lower case is part of the key: "Yesterday" would be a separate entry.
QString yesterday() { return tr("yesterday"); }

QString transcribing() { return tr("Transcribing locally..."); }
QString transcriptModelMissing() { return tr("The local Russian speech model is not installed on this device yet."); }
QString transcriptWavRequired()
{
    return tr("This local transcriber currently needs WAV/PCM audio. New voice notes are recorded in that format.");
}
QString transcriptFfmpegMissing()
{
    return tr("Install ffmpeg or place it in the app transcription-tools folder to transcribe this media on desktop.");
}
QString transcriptExtractionUnsupported() { return tr("This platform cannot prepare this media for local transcription yet."); }
QString transcriptExtractFailed() { return tr("Could not prepare this media for local transcription."); }
QString transcriptMediaUnsupported() { return tr("This message cannot be transcribed locally."); }
QString transcriptFailed() { return tr("Local transcription failed."); }

QString userNotFound() { return tr("User not found."); }
QString postingRestricted() { return tr("You can read this group, but you can't send messages here."); }
QString permissionDenied() { return tr("Permission denied."); }
QString selfBusy() { return tr("You already have an active call."); }
QString peerBusy() { return tr("The other user is already in another call."); }
QString someoneBusy() { return tr("One of the users is already in another call."); }
QString encryptedMediaUnsupported() { return tr("Media in encrypted private chats is not ready yet."); }
// The limit is read from the media service's constant and formatted on each call, so the sentence
// follows a change of that constant without touching the translations.
QString attachmentTooLarge()
{
    return tr("The selected attachment is too large. Files up to %1 can be sent.")
        .arg(ByteSizeText::format(MediaService::maxUploadBytes));
}
QString unsupportedImage() { return tr("Only JPEG, PNG, and WEBP images are supported."); }
QString unsupportedVideo() { return tr("Only supported video files can be sent."); }
QString emptyAttachment() { return tr("The selected file is empty."); }
QString imageTooLarge() { return tr("The selected image is too large."); }
QString cannotOpenAttachment() { return tr("Couldn't open the attachment on this device."); }

QString mayRunPrograms() { return tr("This file can run programs on this computer. Save it instead of opening it?"); }
QString noApplication() { return tr("No application is set up to open this file."); }
// ComposerTexts has the same English word, but its context differs, so each needs its own
// translation entry.
QString cancel() { return tr("Cancel"); }
QString save() { return tr("Save"); }
QString saveAs() { return tr("Save As..."); }
QString savedIn(const QString &folder) { return tr("Saved in %1").arg(folder); }

} // namespace ConversationTexts
