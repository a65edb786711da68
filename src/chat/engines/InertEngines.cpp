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

QCoro::Task<> InertRemoteDesktopEngine::startAsViewer(QString, QList<CallIceServer>, QString, QString)
{
    return done();
}
QCoro::Task<> InertRemoteDesktopEngine::acceptAsHost(QString, QList<CallIceServer>, QString, QString)
{
    return done();
}
QCoro::Task<> InertRemoteDesktopEngine::handleRemoteSignal(CallSignalType, std::optional<QString>,
                                                           std::optional<QString>, std::optional<QString>,
                                                           std::optional<int>)
{
    return done();
}
QCoro::Task<> InertRemoteDesktopEngine::endSession(bool)
{
    return done();
}
QCoro::Task<> InertRemoteDesktopEngine::resolveIncomingFileAccessRequest(RdFileAccessMode)
{
    return done();
}
QCoro::Task<> InertRemoteDesktopEngine::dispose()
{
    _states.close();
    _requests.close();
    return done();
}
