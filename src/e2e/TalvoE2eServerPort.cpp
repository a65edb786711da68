/*
 * Carries the end-to-end port's calls over to protocol requests. Each method takes its own
 * reference to the shared client, builds a short-lived request object on it and awaits the answer;
 * a failure travels to the caller as the request's exception.
 */
#include "e2e/TalvoE2eServerPort.h"

#include "protocol/DeviceRequests.h"
#include "protocol/PrekeyRequests.h"

QCoro::Task<> TalvoE2eServerPort::uploadPrekeys(E2ePrekeyUpload upload)
{
    // The client stays alive while its request runs, whoever else lets go of it.
    const std::shared_ptr<TalvoProtocolClient> client = _client;
    PrekeyRequests requests(*client);
    co_await requests.uploadPrekeys(std::move(upload.identityAgreementPublicKey), std::move(upload.identityPublicKey),
                                    std::move(upload.oneTimePrekeys), std::move(upload.signedPrekeyPublic),
                                    upload.signedPrekeyId, std::move(upload.signedPrekeySignature));
}

QCoro::Task<QStringList> TalvoE2eServerPort::listUserDevices(qint64 uin)
{
    // The local copy lives in the coroutine frame. After it nothing here reads a member, so the
    // port itself may go away while the request is suspended.
    const std::shared_ptr<TalvoProtocolClient> client = _client;
    DeviceRequests requests(*client);
    const QList<UserDeviceInfo> devices = co_await requests.listUserDevices(uin);
    QStringList ids;
    ids.reserve(devices.size());
    for (const UserDeviceInfo &device : devices) {
        // Keeps the order of the answer; no devices give an empty list.
        ids.append(device.deviceId);
    }
    co_return ids;
}

QCoro::Task<FetchedPrekeyBundle> TalvoE2eServerPort::fetchPrekeys(QString deviceId)
{
    const std::shared_ptr<TalvoProtocolClient> client = _client;
    PrekeyRequests requests(*client);
    co_return co_await requests.fetchPrekeys(std::move(deviceId));
}
