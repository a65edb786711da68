#pragma once

#include <QByteArray>
#include <QString>

// One encrypted copy of a private message, for one target device.
struct EncryptedPmTarget
{
    QString targetDeviceId;
    QByteArray ciphertext;
    QByteArray sessionHeader;

    friend bool operator==(const EncryptedPmTarget &, const EncryptedPmTarget &) = default;
};
