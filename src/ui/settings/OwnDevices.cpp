#include "ui/settings/OwnDevices.h"

#include "platform/StateError.h"
#include "protocol/DeviceRequests.h"
#include "ui/shell/AppShellViewModel.h"

namespace {

AppShellViewModel &signedIn(const QPointer<AppShellViewModel> &shell)
{
    if (!shell) {
        throw StateError(QStringLiteral("No signed-in account."));
    }
    return *shell;
}

QCoro::Task<std::shared_ptr<TalvoProtocolClient>> connect(QPointer<AppShellViewModel> shell)
{
    AuthenticatedClientSession signedInClient = co_await signedIn(shell).connectAccount();
    co_return signedInClient.initialClient;
}

// Waits for a request running on the connection, then closes it, whatever the request did.
template<typename T>
QCoro::Task<T> closingAfter(std::shared_ptr<TalvoProtocolClient> client, QCoro::Task<T> request)
{
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await client->close();
    if (failure) {
        std::rethrow_exception(failure);
    }
    T held = std::move(*result);
    co_return held;
}

} // namespace

QCoro::Task<QList<OwnDeviceInfo>> ShellOwnDevices::listMyDevices()
{
    const auto client = co_await connect(_shell);
    co_return co_await closingAfter(client, DeviceRequests(*client).listMyDevices());
}

QCoro::Task<bool> ShellOwnDevices::revokeDevice(QString deviceId)
{
    const auto client = co_await connect(_shell);
    co_return co_await closingAfter(client, DeviceRequests(*client).revokeDevice(std::move(deviceId)));
}

QCoro::Task<> ShellOwnDevices::approveLinkCode(QString typedCode)
{
    co_await signedIn(_shell).approveLinkCode(std::move(typedCode));
}
