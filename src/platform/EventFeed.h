#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <map>
#include <memory>

#include <QtGlobal>

// A feed of events with any number of listeners. A listener may subscribe or cancel while an
// event is being delivered; the feed may be destroyed before its subscriptions.
template<typename T>
class EventFeed
{
public:
    using Listener = std::function<void(const T &)>;

    [[nodiscard]] Subscription subscribe(Listener listener)
    {
        const quint64 id = _state->nextId++;
        _state->listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
        std::weak_ptr<State> weak = _state;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) {
                state->listeners.erase(id);
            }
        });
    }

    void publish(const T &event) const
    {
        const auto state = _state;
        const auto snapshot = state->listeners;
        for (const auto &[id, listener] : snapshot) {
            if (state->listeners.count(id)) {
                (*listener)(event);
            }
        }
    }

    int listenerCount() const { return int(_state->listeners.size()); }

private:
    struct State
    {
        quint64 nextId = 1;
        std::map<quint64, std::shared_ptr<Listener>> listeners;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};
