/*
 * Keeps the current session and announces it: begin, replace and update store the record first and
 * then publish it through _emit, which stays silent once disposed.
 */
#include "remote/RdSessionHolder.h"

bool RdSessionHolder::isLive() const
{
    return _current && _current->state != RdSessionState::ended;
}

void RdSessionHolder::begin(RdSessionSnapshot snapshot)
{
    ++_generation;
    _current = std::move(snapshot);
    _emit();
}

void RdSessionHolder::replace(RdSessionSnapshot snapshot)
{
    _current = std::move(snapshot);
    _emit();
}

void RdSessionHolder::update(const RdSessionSnapshot::Changes &changes)
{
    if (!_current) {
        return;
    }
    _current = _current->copyWith(changes);
    _emit();
}

void RdSessionHolder::clear()
{
    // The generation moves on here too, so a step that waited through the clear sees that its
    // session is gone.
    ++_generation;
    _current.reset();
}

void RdSessionHolder::publishInput(const QString &text) const
{
    if (!_disposed) {
        _inputFeed.publish(text);
    }
}

void RdSessionHolder::closeFeeds()
{
    _stateFeed.close();
    _inputFeed.close();
}

void RdSessionHolder::_emit() const
{
    if (!_disposed) {
        _stateFeed.publish(_current);
    }
}
