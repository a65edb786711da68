#pragma once

#include <QString>

// The conversation page's texts in the active language (AppLocalizations installs the
// translation). English is the source; the Russian forms live in the translation files.
namespace ConversationTexts {

QString savedMessages();
QString remoteDesktop();
QString keysChanged();
QString pinnedCount(int count);
QString originalUnavailable();
QString unpinMessage();
QString messagePinned();
QString messageUnpinned();
QString me();
QString photo();
QString voiceMessage();
QString file();
QString openToClaim();
QString edited();
QString forwardedFrom();
QString forwarded();
QString uinLabel(const QString &uin);

// Cards.
QString calling();
QString startingVideoCall();
QString incomingVoiceCall();
QString incomingVideoCall();
QString ringing();
QString callConnected();
QString callDeclined();
QString callEnded();
QString missedCall();
QString remoteDesktopRequestSent();
QString remoteDesktopSessionActive();
QString remoteDesktopSessionEnded();
QString voiceChat();
QString startedVoiceChat(const QString &actor);
QString joinedVoiceChat(const QString &participant);
QString leftVoiceChat(const QString &participant);
QString endedVoiceChat(const QString &actor);
QString participants();
QString openRoom();
QString voiceChatActive();
QString participantCount(int count);
QString inThisRoom();
QString joinToAppear();
QString joinVoiceChat();
QString endForAll();
QString overdue();
// Where the history holds messages this device has no copy of.
QString withoutCopyHere();
QString inProgress();
QString done();
QString canceled();
QString openTask();
QString noDeadline();
QString owner(const QString &label);
QString assignee(const QString &label, const QString &due);
QString takeInWork();
QString openButton();
QString yesterday();

// Transcripts.
QString transcribing();
QString transcriptModelMissing();
QString transcriptWavRequired();
QString transcriptFfmpegMissing();
QString transcriptExtractionUnsupported();
QString transcriptExtractFailed();
QString transcriptMediaUnsupported();
QString transcriptFailed();

// Failures.
QString userNotFound();
QString postingRestricted();
QString permissionDenied();
QString selfBusy();
QString peerBusy();
QString someoneBusy();
QString encryptedMediaUnsupported();
QString attachmentTooLarge();
QString unsupportedImage();
QString unsupportedVideo();
QString emptyAttachment();
QString imageTooLarge();
QString cannotOpenAttachment();

// Opening attachments.
QString mayRunPrograms();
QString noApplication();
QString cancel();
QString save();
QString saveAs();
// A saved copy's confirmation, naming the folder it went to.
QString savedIn(const QString &folder);

} // namespace ConversationTexts
