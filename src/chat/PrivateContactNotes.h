#pragma once

#include "chat/ChatContext.h"
#include "db/LocalPrivateContactNote.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The notes the user keeps about other users on this device only, held in memory for the lists
// and profiles (loaded by a deferred start-up step). Every change is announced on the notes, the
// contacts and the conversations.
class PrivateContactNotes : public std::enable_shared_from_this<PrivateContactNotes>
{
public:
    explicit PrivateContactNotes(std::shared_ptr<ChatContext> context);

    // Reads every note into memory and announces them.
    static QCoro::Task<> load(std::shared_ptr<ChatContext> context);

    // The text is trimmed; a blank one deletes the note.
    QCoro::Task<> setNote(QString subjectUin, QString text);
    // Announces only when a note was held.
    QCoro::Task<> deleteNote(QString subjectUin);

    bool hasNoteFor(const QString &subjectUin) const;
    std::optional<LocalPrivateContactNote> noteFor(const QString &subjectUin) const;

private:
    static void _announce(ChatContext &context);

    std::shared_ptr<ChatContext> _context;
};
