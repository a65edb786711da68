#pragma once

#include "platform/SharedRun.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>

// Shared runs by key: a caller whose key names a run under way awaits that run; otherwise its own
// run starts. A run leaves when it ends, so the next caller with its key starts afresh. The runs
// may be destroyed while one is under way; its waiters still get its result.
template<typename T>
class KeyedSharedRuns
{
public:
    // `start` is called only when no run with the key is under way.
    QCoro::Task<T> run(QString key, std::function<QCoro::Task<T>()> start)
    {
        if (const auto running = _runs->find(key); running != _runs->end()) {
            const SharedRun<T> shared = running->second;
            co_return co_await shared.result();
        }
        std::weak_ptr<Runs> runs = _runs;
        const SharedRun<T> started(start(), [runs, key] {
            if (auto map = runs.lock()) {
                map->erase(key);
            }
        });
        if (!started.isDone()) {
            _runs->insert_or_assign(key, started);
        }
        co_return co_await started.result();
    }

private:
    using Runs = std::map<QString, SharedRun<T>>;

    std::shared_ptr<Runs> _runs = std::make_shared<Runs>();
};
