#pragma once

#include "e2e/E2ePrekeyUpload.h"
#include "protocol/PrekeyMessages.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The three server requests of the end-to-end service: publishing this device's prekeys, the
// device list of a user and the prekey bundle of one device. The chat service hands in the one
// over its current connection; the requests run one at a time on it.
class E2eServerPort
{
public:
    virtual ~E2eServerPort() = default;

    virtual QCoro::Task<> uploadPrekeys(E2ePrekeyUpload upload) = 0;
    // Device ids in the server's order.
    virtual QCoro::Task<QStringList> listUserDevices(qint64 uin) = 0;
    // One of the device's one-time prekeys goes with it while the server has any.
    virtual QCoro::Task<FetchedPrekeyBundle> fetchPrekeys(QString deviceId) = 0;
};
