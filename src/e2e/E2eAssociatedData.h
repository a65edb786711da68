#pragma once

#include <QByteArray>
#include <QString>

// What every message's encryption authenticates beside its text: the conversation, the sending
// device and the counter, as three tagged fields (46 bytes).
class E2eAssociatedData
{
public:
    static QByteArray build(qint64 conversationId, quint32 counter, const QString &senderDeviceId);

    // The 16 bytes of a device id: hyphens dropped, 32 hexadecimal digits read in pairs.
    static QByteArray uuidToBytes(const QString &deviceId);
};
