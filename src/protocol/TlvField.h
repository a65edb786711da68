#pragma once

#include <QByteArray>
#include <QtGlobal>

// One record to encode: a 16-bit tag and its value bytes.
struct TlvField
{
    quint16 tag = 0;
    QByteArray value;

    friend bool operator==(const TlvField &, const TlvField &) = default;
};
