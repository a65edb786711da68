#pragma once

#include <QString>

// The texts of the writing side of the conversation page: the composer, attachments, message
// actions and the pending-delivery dialog, in the active language. English is the source; the
// Russian forms live in the translation files.
namespace ComposerTexts {

// Composer.
QString messageHint();
QString editHint();
QString taskHint();
QString replyingTo();
QString edit();
QString taskDraft();
QString taskDraftLine();
QString clear();
QString channelReadOnly();
QString createTask();
QString ok();

// Attachments.
QString pasteFromClipboard();
QString media();
QString sendAsFile();
QString imageNotLoaded();

// Message actions.
QString copied();
QString attachmentSaved();
QString messageForwarded();
QString noteDeleted();
QString noteSaved();
QString newTask();
QString create();
QString transcriptionStarted();
QString transcriptionReady();
QString deleteTitle();
QString deleteQuestion();
QString cancel();
QString deleteForMe();
QString deleteForEveryone();
QString messageQueued();
QString retry();
QString selectionLimit();

// Forwarding.
QString forward();
QString share();
QString noForwardTargets();
QString search();
QString nothingFound();
QString savedMessagesLine();
QString bot();

} // namespace ComposerTexts
