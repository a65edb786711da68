#pragma once

#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "platform/Subscription.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <variant>

// The state shared by an emitter, its streams and the deliveries on their way.
template<typename T>
struct ChatChangeChannel
{
    using Listener = std::function<void(const T &)>;

    quint64 nextId = 1;
    bool closed = false;
    std::map<quint64, std::shared_ptr<Listener>> listeners;
};

// What a screen listens to: a change of the chat service. A listener hears only changes raised
// after it subscribed, each in a later step of the event loop (never inside the call that raised
// it) and in the order raised; cancelling its Subscription stops any delivery still on its way.
// A stream whose emitter was closed delivers nothing more. Copyable handle; single-threaded.
template<typename T = std::monostate>
class ChatChangeStream
{
public:
    explicit ChatChangeStream(std::weak_ptr<ChatChangeChannel<T>> channel) : _channel(std::move(channel)) {}

    [[nodiscard]] Subscription listen(std::function<void(const T &)> listener) const
    {
        const auto channel = _channel.lock();
        if (!channel || channel->closed) {
            return Subscription();
        }
        const quint64 id = channel->nextId++;
        channel->listeners.emplace(id, std::make_shared<typename ChatChangeChannel<T>::Listener>(std::move(listener)));
        return Subscription([weak = _channel, id] {
            if (const auto held = weak.lock()) {
                held->listeners.erase(id);
            }
        });
    }

    // For the changes that carry nothing.
    [[nodiscard]] Subscription listen(std::function<void()> listener) const requires std::is_same_v<T, std::monostate>
    {
        return listen([listener = std::move(listener)](const std::monostate &) { listener(); });
    }

private:
    std::weak_ptr<ChatChangeChannel<T>> _channel;
};

// The chat service's side of a change stream. Raising never waits and never fails: a listener
// that throws is logged and the others still hear the change.
template<typename T = std::monostate>
class ChatChangeEmitter
{
public:
    ChatChangeEmitter() = default;
    ChatChangeEmitter(const ChatChangeEmitter &) = delete;
    ChatChangeEmitter &operator=(const ChatChangeEmitter &) = delete;
    ~ChatChangeEmitter() { close(); }

    ChatChangeStream<T> stream() const { return ChatChangeStream<T>(_channel); }

    void raise(T change = T{})
    {
        if (_channel->closed || _channel->listeners.empty()) {
            return;
        }
        // Only the listeners subscribed now hear it; the queued call keeps the order of raises.
        auto listeners = _channel->listeners;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [channel = _channel, listeners = std::move(listeners), change = std::move(change)] {
                for (const auto &[id, listener] : listeners) {
                    if (channel->closed || !channel->listeners.count(id)) {
                        continue;
                    }
                    try {
                        (*listener)(change);
                    } catch (...) {
                        qCWarning(logChat).noquote()
                            << logLine(QStringLiteral("changeListener failed"),
                                       {{QStringLiteral("error"), describeException(std::current_exception())}});
                    }
                }
            },
            Qt::QueuedConnection);
    }

    // Lets every listener go; changes raised before and not yet delivered are dropped.
    void close()
    {
        _channel->closed = true;
        _channel->listeners.clear();
    }

    bool isClosed() const { return _channel->closed; }
    int listenerCount() const { return int(_channel->listeners.size()); }

private:
    std::shared_ptr<ChatChangeChannel<T>> _channel = std::make_shared<ChatChangeChannel<T>>();
};
