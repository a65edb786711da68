#include "server/state/TaskStore.h"

namespace devserver {

const TaskConversationInfo *TaskStore::find(qint64 taskConversationId) const
{
    const auto it = _tasks.find(taskConversationId);
    return it == _tasks.end() ? nullptr : &it->second;
}

} // namespace devserver
