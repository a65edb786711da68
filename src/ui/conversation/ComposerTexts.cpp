/*
 * Looks up user-visible wording in the installed translators at the moment of each call and
 * returns it by value. The functions hand an English literal to one local helper, which fixes the
 * translation context. Nothing is cached, so a caller that keeps a string across a language change
 * has to call again to get the new wording.
 */
#include "ui/conversation/ComposerTexts.h"

#include <QCoreApplication>

namespace ComposerTexts {

namespace {

// The lookup key is this context plus the exact English text. Without a match Qt returns the
// English, so a reworded literal loses its translation until the translation files follow.
QString tr(const char *text) { return QCoreApplication::translate("ComposerTexts", text); }

} // namespace

QString messageHint() { return tr("Message"); }
QString editHint() { return tr("Edit"); }
QString taskHint() { return tr("Type the task title after /task"); }
QString replyingTo() { return tr("Replying to"); }
// Same literal as editHint() with no disambiguation, so both share one translation.
QString edit() { return tr("Edit"); }
QString taskDraft() { return tr("Task draft"); }
QString taskDraftLine() { return tr("Send will create a task instead of a regular message."); }
QString clear() { return tr("Clear"); }
QString channelReadOnly() { return tr("Only admins can post in this channel."); }
QString createTask() { return tr("Create Task"); }
QString ok() { return tr("OK"); }

QString pasteFromClipboard() { return tr("Paste from clipboard"); }
QString media() { return tr("Media"); }
QString sendAsFile() { return tr("Send as file"); }
QString imageNotLoaded() { return tr("Couldn't load the image."); }

QString copied() { return tr("Copied"); }
QString attachmentSaved() { return tr("Attachment saved."); }
QString messageForwarded() { return tr("Message forwarded."); }
QString noteDeleted() { return tr("Note deleted."); }
QString noteSaved() { return tr("Note saved."); }
QString newTask() { return tr("New task"); }
QString create() { return tr("Create"); }
QString transcriptionStarted() { return tr("Transcription started"); }
QString transcriptionReady() { return tr("Transcription is ready"); }
QString deleteTitle() { return tr("Delete"); }
QString deleteQuestion() { return tr("Delete this message?"); }
QString cancel() { return tr("Cancel"); }
QString deleteForMe() { return tr("Delete for Me"); }
QString deleteForEveryone() { return tr("Delete for Everyone"); }
QString messageQueued() { return tr("Message queued. It will retry after reconnect."); }
QString retry() { return tr("Retry"); }
// The 100 is part of the sentence, not an argument: another limit needs a new literal and new
// translations.
QString selectionLimit() { return tr("You can select up to 100 messages."); }

QString forward() { return tr("Forward"); }
QString share() { return tr("Share"); }
QString noForwardTargets() { return tr("No chats available for forwarding."); }
QString search() { return tr("Search"); }
QString nothingFound() { return tr("Nothing found in this conversation yet."); }
QString savedMessagesLine() { return tr("Your personal cloud drafts."); }
QString bot() { return tr("bot"); }

} // namespace ComposerTexts
