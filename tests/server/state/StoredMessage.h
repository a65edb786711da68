#pragma once

#include "protocol/IncomingMessage.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace devserver {

// A message as the server keeps it. An end-to-end message holds one encrypted copy per device it
// was sent to; each device reads its own copy.
struct StoredMessage
{
    struct DeviceCopy
    {
        QByteArray ciphertext;
        QByteArray x3dhHeader;
    };

    IncomingMessage message; // without the conversation's kind and title
    QString senderDeviceId;
    QHash<QString, DeviceCopy> copies;
    bool deleted = false;     // deleted for everyone
    QSet<qint64> hiddenFor;   // deleted by these accounts for themselves

    bool isEndToEnd() const { return !copies.isEmpty(); }
    bool isVisibleTo(qint64 uin) const { return !deleted && !hiddenFor.contains(uin); }
    // The message as one device reads it: with that device's copy, if it has one.
    IncomingMessage viewFor(const QString &deviceId) const;
};

} // namespace devserver
