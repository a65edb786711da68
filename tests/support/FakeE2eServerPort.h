#pragma once

#include "e2e/E2eServerPort.h"

class FakeE2eDirectory;

// The end-to-end requests of one device against the in-memory directory. Every request first
// yields to the event loop once, as a reply from the network would, so overlapping operations
// really overlap.
class FakeE2eServerPort : public E2eServerPort
{
public:
    FakeE2eServerPort(FakeE2eDirectory &directory, QString deviceId)
        : _directory(directory), _deviceId(std::move(deviceId)) {}

    QCoro::Task<> uploadPrekeys(E2ePrekeyUpload upload) override;
    QCoro::Task<QStringList> listUserDevices(qint64 uin) override;
    QCoro::Task<FetchedPrekeyBundle> fetchPrekeys(QString deviceId) override;

    // Uploads fail with std::runtime_error, as a broken connection would.
    void setFailUploads(bool fail) { _failUploads = fail; }

    int uploadCount() const { return _uploads; }
    int listCount() const { return _lists; }
    int fetchCount() const { return _fetches; }

private:
    FakeE2eDirectory &_directory;
    QString _deviceId;
    bool _failUploads = false;
    int _uploads = 0;
    int _lists = 0;
    int _fetches = 0;
};
