/*
 * Keeps the notes twice: as rows in the store and as a map in the shared context, keyed by subject
 * uin. A change is written to the store first, then to the map, then announced, so a failed write
 * leaves the map as it was. The lookups read the map alone and find nothing stored earlier until
 * load has filled it.
 */
#include "chat/PrivateContactNotes.h"

#include "platform/Clock.h"

PrivateContactNotes::PrivateContactNotes(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

QCoro::Task<> PrivateContactNotes::load(std::shared_ptr<ChatContext> context)
{
    const QList<LocalPrivateContactNote> notes = co_await context->store().getPrivateContactNotes();
    context->ensureActive();
    // Cleared after the read has come back, with no wait before the refill, so a failed read keeps
    // the old notes.
    context->privateNotes.clear();
    for (const LocalPrivateContactNote &note : notes) {
        context->privateNotes.insert(note.subjectUin(), note);
    }
    _announce(*context);
}

QCoro::Task<> PrivateContactNotes::setNote(QString subjectUin, QString text)
{
    // Holds this object across the waits below, as its owner may let go meanwhile.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        co_await deleteNote(subjectUin);
        co_return;
    }
    // One time serves both the row and the map's copy, so the two agree.
    const QDateTime now = Clock::instance().now();
    co_await context.store().upsertPrivateContactNote(subjectUin, trimmed, now);
    context.ensureActive();
    context.privateNotes.insert(subjectUin, LocalPrivateContactNote({subjectUin, trimmed, now.toMSecsSinceEpoch()}));
    _announce(context);
}

QCoro::Task<> PrivateContactNotes::deleteNote(QString subjectUin)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    co_await context.store().deletePrivateContactNote(subjectUin);
    context.ensureActive();
    // The row is deleted from the store even when the map held no note.
    if (context.privateNotes.remove(subjectUin) > 0) {
        _announce(context);
    }
}

bool PrivateContactNotes::hasNoteFor(const QString &subjectUin) const
{
    return _context->privateNotes.contains(subjectUin);
}

std::optional<LocalPrivateContactNote> PrivateContactNotes::noteFor(const QString &subjectUin) const
{
    const auto it = _context->privateNotes.constFind(subjectUin);
    return it == _context->privateNotes.cend() ? std::nullopt : std::optional<LocalPrivateContactNote>(*it);
}

void PrivateContactNotes::_announce(ChatContext &context)
{
    context.announcePrivateNotes();
    context.announceContacts();
    context.announceConversations();
}
