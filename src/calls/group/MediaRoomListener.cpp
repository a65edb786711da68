/*
 * Hands each event of the stream to the reaction stored for its kind and ignores kinds without
 * one; dispose() cancels the subscription first, then drops the reactions along with whatever they
 * captured.
 */
#include "calls/group/MediaRoomListener.h"

MediaRoomListener::MediaRoomListener(EventStream<MediaRoomEvent> events)
    : _subscription(events.subscribe([this](const MediaRoomEvent &event) {
          if (const auto reaction = _reactions.find(event.kind); reaction != _reactions.end()) {
              // A copy: the reaction may replace itself.
              const Reaction react = reaction->second;
              react(event);
          }
      }))
{}

void MediaRoomListener::on(MediaRoomEventKind kind, Reaction reaction)
{
    _reactions[kind] = std::move(reaction);
}

QCoro::Task<> MediaRoomListener::dispose()
{
    _subscription.cancel();
    _reactions.clear();
    co_return;
}
