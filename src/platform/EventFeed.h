#pragma once

#include "platform/EventStream.h"

#include <QtGlobal>

#include <map>
#include <memory>

// The source of an EventStream: any number of listeners, nothing buffered or replayed. A listener may
// subscribe or cancel during delivery; the feed may be destroyed before its subscriptions.
template<typename T>
class EventFeed
{
public:
    EventStream<T> stream() const
    {
        std::weak_ptr<State> weak = _state;
        return EventStream<T>([weak](typename EventStream<T>::OnEvent onEvent, typename EventStream<T>::OnError onError,
                                    typename EventStream<T>::OnDone onDone) {
            auto state = weak.lock();
            if (!state || state->closed) {
                if (onDone) {
                    onDone();
                }
                return Subscription();
            }
            const quint64 id = state->nextId++;
            state->listeners.emplace(id, std::make_shared<Listener>(Listener{std::move(onEvent), std::move(onError), std::move(onDone)}));
            std::weak_ptr<State> weakState = state;
            return Subscription([weakState, id] {
                if (auto s = weakState.lock()) {
                    s->listeners.erase(id);
                }
            });
        });
    }

    void publish(const T &event) const
    {
        _deliver([&](const Listener &l) {
            if (l.onEvent) {
                l.onEvent(event);
            }
        });
    }

    void publishError(std::exception_ptr error) const
    {
        _deliver([&](const Listener &l) {
            if (l.onError) {
                l.onError(error);
            }
        });
    }

    // Ends the feed: every listener hears onDone once and is let go.
    void close()
    {
        if (_state->closed) {
            return;
        }
        _state->closed = true;
        auto listeners = std::move(_state->listeners);
        _state->listeners.clear();
        for (const auto &[id, listener] : listeners) {
            if (listener->onDone) {
                listener->onDone();
            }
        }
    }

    bool isClosed() const { return _state->closed; }
    int listenerCount() const { return int(_state->listeners.size()); }

private:
    struct Listener
    {
        typename EventStream<T>::OnEvent onEvent;
        typename EventStream<T>::OnError onError;
        typename EventStream<T>::OnDone onDone;
    };
    struct State
    {
        quint64 nextId = 1;
        bool closed = false;
        std::map<quint64, std::shared_ptr<Listener>> listeners;
    };

    template<typename Fn>
    void _deliver(Fn fn) const
    {
        const auto state = _state;
        if (state->closed) {
            return;
        }
        const auto snapshot = state->listeners;
        for (const auto &[id, listener] : snapshot) {
            if (state->listeners.count(id)) {
                fn(*listener);
            }
        }
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};
