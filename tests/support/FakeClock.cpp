#include "support/FakeClock.h"

#include "platform/TimerHandle.h"

#include <QCoreApplication>


FakeClock::FakeClock(qint64 startMs) : _nowMs(startMs) {}

std::unique_ptr<TimerHandle> FakeClock::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    class Handle final : public TimerHandle
    {
    public:
        Handle(std::weak_ptr<std::map<std::pair<qint64, quint64>, Entry>> timers, std::pair<qint64, quint64> key)
            : _timers(std::move(timers)), _key(key) {}
        ~Handle() override { cancel(); }
        void cancel() override
        {
            if (auto timers = _timers.lock()) {
                timers->erase(_key);
            }
        }
        bool isActive() const override
        {
            auto timers = _timers.lock();
            return timers && timers->count(_key);
        }

    private:
        std::weak_ptr<std::map<std::pair<qint64, quint64>, Entry>> _timers;
        std::pair<qint64, quint64> _key;
    };

    const auto key = std::make_pair(_nowMs + std::max<qint64>(0, delay.count()), _nextSeq++);
    _timers->emplace(key, Entry{std::move(fn)});
    return std::make_unique<Handle>(_timers, key);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = _nowMs + by.count();
    QCoreApplication::processEvents();
    while (!_timers->empty() && _timers->begin()->first.first <= target) {
        auto it = _timers->begin();
        _nowMs = it->first.first;
        auto fn = std::move(it->second.fn);
        _timers->erase(it);
        fn();
        QCoreApplication::processEvents();
    }
    _nowMs = target;
}

int FakeClock::pendingTimers() const
{
    return int(_timers->size());
}
