#include "support/FakeE2eServerPort.h"

#include "platform/Completer.h"
#include "support/FakeE2eDirectory.h"

#include <QTimer>

#include <stdexcept>

namespace {

QCoro::Task<> nextTurn()
{
    Completer<bool> turn;
    QTimer::singleShot(0, [turn]() mutable { turn.complete(true); });
    co_await turn;
}

} // namespace

QCoro::Task<> FakeE2eServerPort::uploadPrekeys(E2ePrekeyUpload upload)
{
    ++_uploads;
    co_await nextTurn();
    if (_failUploads) {
        throw std::runtime_error("upload failed");
    }
    _directory.publish(_deviceId, upload);
}

QCoro::Task<QStringList> FakeE2eServerPort::listUserDevices(qint64 uin)
{
    ++_lists;
    co_await nextTurn();
    co_return _directory.devices(uin);
}

QCoro::Task<FetchedPrekeyBundle> FakeE2eServerPort::fetchPrekeys(QString deviceId)
{
    ++_fetches;
    co_await nextTurn();
    co_return _directory.bundle(deviceId);
}
