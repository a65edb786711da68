#pragma once

#include "platform/EventFeed.h"
#include "remote/RdSessionSnapshot.h"

#include <QString>

#include <optional>

// The engine's current session and the feeds that announce it: every change of the session, and on
// a host the viewer's input messages. Each new session (and the end of one) moves the generation
// on, so that a step that waited can tell whether its session is still the one it started for.
// Once disposed nothing more is emitted. Event loop thread only.
class RdSessionHolder
{
public:
    const std::optional<RdSessionSnapshot> &current() const { return _current; }
    // A session exists and has not ended.
    bool isLive() const;
    // A session of that role exists (ended or not).
    bool hasRole(RdRole role) const { return _current && _current->role == role; }
    quint64 generation() const { return _generation; }

    // A new session; emitted.
    void begin(RdSessionSnapshot snapshot);
    // The same session in a new record; emitted.
    void replace(RdSessionSnapshot snapshot);
    // With a session: its copy with the changes, emitted.
    void update(const RdSessionSnapshot::Changes &changes);
    // No session any more; nothing is emitted for that.
    void clear();

    void publishInput(const QString &text) const;

    EventStream<std::optional<RdSessionSnapshot>> stateChanges() const { return _stateFeed.stream(); }
    EventStream<QString> inputEvents() const { return _inputFeed.stream(); }

    bool isDisposed() const { return _disposed; }
    // Nothing is emitted from now on.
    void markDisposed() { _disposed = true; }
    // Ends the feeds.
    void closeFeeds();

private:
    void _emit() const;

    std::optional<RdSessionSnapshot> _current;
    quint64 _generation = 0;
    bool _disposed = false;
    EventFeed<std::optional<RdSessionSnapshot>> _stateFeed;
    EventFeed<QString> _inputFeed;
};
