/*
 * Turns typing events into marks that run out. apply stores a conversation's mark with a timer;
 * when it fires, the removal is queued on the event loop and reaches _expire, which passes it to
 * _remove if the mark is still the same one. typingUin reads the same map.
 */
#include "chat/TypingMarks.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>

TypingMarks::TypingMarks(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

void TypingMarks::apply(const TypingEvent &event)
{
    const qint64 conversationId = event.conversationId;
    if (!event.isTyping) {
        _remove(conversationId);
        return;
    }
    // Held weakly, so a pending timer does not keep this object alive; once it is gone, the queued
    // call does nothing.
    std::weak_ptr<TypingMarks> weak = weak_from_this();
    Mark mark;
    mark.uin = event.uin;
    mark.generation = ++_generations;
    // The mark goes from the event loop, not inside its timer's own callback, which it ends.
    mark.expiry = Clock::instance().schedule(expiry, [weak, conversationId, generation = mark.generation] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, conversationId, generation] {
                if (const auto self = weak.lock()) {
                    self->_expire(conversationId, generation);
                }
            },
            Qt::QueuedConnection);
    });
    _marks.insert_or_assign(conversationId, std::move(mark));
    _context->announceConversations();
    _context->announceMessages(conversationId);
}

void TypingMarks::_expire(qint64 conversationId, quint64 generation)
{
    const auto it = _marks.find(conversationId);
    // A removal can already be queued when a new start event replaces the mark: one queued for
    // generation 4 then leaves generation 5 in place.
    if (it != _marks.end() && it->second.generation == generation) {
        _remove(conversationId);
    }
}

void TypingMarks::_remove(qint64 conversationId)
{
    _marks.erase(conversationId);
    _context->announceConversations();
    _context->announceMessages(conversationId);
}

std::optional<QString> TypingMarks::typingUin(qint64 conversationId) const
{
    const auto it = _marks.find(conversationId);
    return it == _marks.end() ? std::nullopt : std::optional<QString>(QString::number(it->second.uin));
}
