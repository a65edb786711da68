/*
 * Forwards the calls of the engine interface to the GroupCallMediaService that the constructor
 * creates, adding no state or checks of its own. Methods that give a task return the service's own
 * task instead of awaiting it, so completion and failure reach the caller directly. Snapshots and
 * the state stream come straight from the service too.
 */
#include "chat/engines/GroupCallMediaServiceEngine.h"

GroupCallMediaServiceEngine::GroupCallMediaServiceEngine(MediaRoomClientOptions options)
    : _service(std::make_unique<GroupCallMediaService>(std::move(options)))
{}

GroupCallMediaServiceEngine::~GroupCallMediaServiceEngine() = default;

QCoro::Task<> GroupCallMediaServiceEngine::connect(GroupCallMediaAccess access)
{
    return _service->connect(std::move(access));
}

QCoro::Task<> GroupCallMediaServiceEngine::disconnect()
{
    return _service->disconnect();
}

void GroupCallMediaServiceEngine::markUnavailable(QString roomId)
{
    _service->markUnavailable(roomId);
}

QCoro::Task<> GroupCallMediaServiceEngine::setMuted(bool muted)
{
    return _service->setMuted(muted);
}

QCoro::Task<> GroupCallMediaServiceEngine::setSpeakerOn(bool speakerOn)
{
    return _service->setSpeakerOn(speakerOn);
}

std::optional<GroupCallMediaSnapshot> GroupCallMediaServiceEngine::currentSnapshot() const
{
    return _service->currentSnapshot();
}

EventStream<std::optional<GroupCallMediaSnapshot>> GroupCallMediaServiceEngine::onStateChanged() const
{
    return _service->onStateChanged();
}

QCoro::Task<> GroupCallMediaServiceEngine::dispose()
{
    return _service->dispose();
}
