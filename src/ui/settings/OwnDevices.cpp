/*
 * Forwards the device operations to the shell, which is held weakly and looked up anew in every
 * operation. List and revoke take a shared hold on the chat service first; approval goes to the
 * shell directly.
 */
#include "ui/settings/OwnDevices.h"

#include "chat/ChatService.h"
#include "platform/StateError.h"
#include "ui/shell/AppShellViewModel.h"

namespace {

AppShellViewModel &signedIn(const QPointer<AppShellViewModel> &shell)
{
    if (!shell) {
        throw StateError(QStringLiteral("No signed-in account."));
    }
    return *shell;
}

// Held for the whole request, so that a log-out meanwhile does not destroy the service under it.
std::shared_ptr<ChatService> runningChat(const QPointer<AppShellViewModel> &shell)
{
    std::shared_ptr<ChatService> chat = signedIn(shell).chat();
    if (!chat) {
        throw StateError(QStringLiteral("No signed-in account."));
    }
    return chat;
}

} // namespace

QCoro::Task<QList<OwnDeviceInfo>> ShellOwnDevices::listMyDevices()
{
    // The helper throws inside this coroutine, so a missing account reaches the caller at its
    // co_await like a failed request.
    const std::shared_ptr<ChatService> chat = runningChat(_shell);
    co_return co_await chat->listMyDevices();
}

QCoro::Task<bool> ShellOwnDevices::revokeDevice(QString deviceId)
{
    const std::shared_ptr<ChatService> chat = runningChat(_shell);
    co_return co_await chat->revokeDevice(std::move(deviceId));
}

QCoro::Task<> ShellOwnDevices::approveLinkCode(QString typedCode)
{
    co_await signedIn(_shell).approveLinkCode(std::move(typedCode));
}
