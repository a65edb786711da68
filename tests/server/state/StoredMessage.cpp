#include "server/state/StoredMessage.h"

namespace devserver {

IncomingMessage StoredMessage::viewFor(const QString &deviceId) const
{
    IncomingMessage view = message;
    if (const auto copy = copies.constFind(deviceId); copy != copies.cend()) {
        view.ciphertext = copy->ciphertext;
        view.x3dhHeader = copy->x3dhHeader;
        view.senderDeviceId = senderDeviceId;
    }
    return view;
}

} // namespace devserver
