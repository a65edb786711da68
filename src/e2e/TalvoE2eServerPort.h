/*
 * Declares an adapter that serves the end-to-end port from a protocol client which it co-owns with
 * others.
 */
#pragma once

#include "e2e/E2eServerPort.h"

#include <memory>

class TalvoProtocolClient;

// The end-to-end service's requests on an open, signed-in protocol connection.
class TalvoE2eServerPort : public E2eServerPort
{
public:
    explicit TalvoE2eServerPort(std::shared_ptr<TalvoProtocolClient> client) : _client(std::move(client)) {}

    QCoro::Task<> uploadPrekeys(E2ePrekeyUpload upload) override;
    QCoro::Task<QStringList> listUserDevices(qint64 uin) override;
    QCoro::Task<FetchedPrekeyBundle> fetchPrekeys(QString deviceId) override;

private:
    // Must not be null: the methods dereference it without a check.
    std::shared_ptr<TalvoProtocolClient> _client;
};
