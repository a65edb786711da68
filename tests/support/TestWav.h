#pragma once

#include <QByteArray>
#include <QtGlobal>

// A voice note's bytes as the recorder writes them: 8-bit mono PCM at 1000 bytes a second, so that
// `dataBytes` bytes last `dataBytes` milliseconds.
namespace TestWav {

inline QByteArray pcm8(qsizetype dataBytes, quint32 declaredDataBytes, const QByteArray &chunksBeforeFormat = {})
{
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    return "RIFF" + le32(quint32(36 + dataBytes)) + "WAVE" + chunksBeforeFormat + "fmt " + le32(16) + le16(1) + le16(1)
        + le32(1000) + le32(1000) + le16(1) + le16(8) + "data" + le32(declaredDataBytes)
        + QByteArray(dataBytes, '\x80');
}

} // namespace TestWav
