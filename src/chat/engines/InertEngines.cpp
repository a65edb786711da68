/*
 * Answers each media operation with a coroutine that finishes without suspending, so awaiting
 * callers carry straight on; only dispose() touches state, closing the snapshot feed first.
 */
#include "chat/engines/InertEngines.h"

namespace {

QCoro::Task<> done()
{
    co_return;
}

} // namespace

QCoro::Task<> InertGroupVoiceMediaEngine::connect(GroupCallMediaAccess)
{
    return done();
}
QCoro::Task<> InertGroupVoiceMediaEngine::disconnect()
{
    return done();
}
QCoro::Task<> InertGroupVoiceMediaEngine::setMuted(bool)
{
    return done();
}
QCoro::Task<> InertGroupVoiceMediaEngine::setSpeakerOn(bool)
{
    return done();
}
QCoro::Task<> InertGroupVoiceMediaEngine::dispose()
{
    _states.close();
    return done();
}
