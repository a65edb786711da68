#pragma once

#include "platform/Subscription.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>

// What a listener of an EventFeed sees: events, error events (an event that could not be read, a
// server push say; the stream goes on) and the end of the stream when the feed is closed (the
// connection, say). Copyable handle.
template<typename T>
class EventStream
{
public:
    using OnEvent = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;
    using SubscribeFn = std::function<Subscription(OnEvent, OnError, OnDone)>;

    explicit EventStream(SubscribeFn subscribe) : _subscribe(std::move(subscribe)) {}

    [[nodiscard]] Subscription subscribe(OnEvent onEvent, OnError onError = {}, OnDone onDone = {}) const
    {
        return _subscribe(std::move(onEvent), std::move(onError), std::move(onDone));
    }

    // A stream of the events that `keep` accepts, each mapped through `map` separately for every
    // listener. A map that throws reaches only that listener, as an error event.
    template<typename U>
    EventStream<U> filterMap(std::function<bool(const T &)> keep, std::function<U(const T &)> map) const
    {
        auto source = _subscribe;
        return EventStream<U>([source, keep, map](typename EventStream<U>::OnEvent onEvent,
                                                  typename EventStream<U>::OnError onError,
                                                  typename EventStream<U>::OnDone onDone) {
            auto forward = [keep, map, onEvent, onError](const T &event) {
                if (!keep(event)) {
                    return;
                }
                std::exception_ptr failure;
                try {
                    auto mapped = map(event);
                    if (onEvent) {
                        onEvent(mapped);
                    }
                    return;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (onError) {
                    onError(failure);
                }
            };
            return source(std::move(forward), onError, std::move(onDone));
        });
    }

private:
    SubscribeFn _subscribe;
};
