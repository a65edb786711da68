#pragma once

#include "platform/Subscription.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>

// What a listener of a server push sees: events, error events (a push that could not be read;
// the stream goes on) and the end of the stream when the connection is closed. Copyable handle.
template<typename T>
class PushStream
{
public:
    using OnEvent = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;
    using SubscribeFn = std::function<Subscription(OnEvent, OnError, OnDone)>;

    explicit PushStream(SubscribeFn subscribe) : _subscribe(std::move(subscribe)) {}

    [[nodiscard]] Subscription subscribe(OnEvent onEvent, OnError onError = {}, OnDone onDone = {}) const
    {
        return _subscribe(std::move(onEvent), std::move(onError), std::move(onDone));
    }

    // A stream of the events that `keep` accepts, each mapped through `map` separately for every
    // listener. A map that throws reaches only that listener, as an error event.
    template<typename U>
    PushStream<U> filterMap(std::function<bool(const T &)> keep, std::function<U(const T &)> map) const
    {
        auto source = _subscribe;
        return PushStream<U>([source, keep, map](typename PushStream<U>::OnEvent onEvent,
                                                 typename PushStream<U>::OnError onError,
                                                 typename PushStream<U>::OnDone onDone) {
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
