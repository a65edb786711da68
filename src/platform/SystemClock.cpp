#include "platform/SystemClock.h"

#include "platform/TimerHandle.h"

#include <QTimer>

namespace {

class QtTimerHandle final : public TimerHandle
{
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> fn)
    {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
        _timer.start(delay);
    }
    void cancel() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<TimerHandle> SystemClock::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    return std::make_unique<QtTimerHandle>(delay, std::move(fn));
}
