#include "ui/message/WavDuration.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr int chunkHeaderBytes = 8;
// Enough for any header this program or a phone writes, and a bound for a malformed one.
constexpr int maxChunks = 64;

quint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData()) + at);
}

} // namespace

std::optional<qint64> WavDuration::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    const qint64 fileSize = file.size();
    std::optional<quint32> byteRate;
    for (int chunk = 0; chunk < maxChunks; ++chunk) {
        const QByteArray header = file.read(chunkHeaderBytes);
        if (header.size() != chunkHeaderBytes) {
            return std::nullopt;
        }
        const QByteArray id = header.left(4);
        const quint32 size = le32(header, 4);
        if (id == "fmt ") {
            // Looked at in place: the whole chunk, and the pad byte of an odd one, are skipped below.
            const QByteArray format = file.peek(16);
            if (format.size() != 16) {
                return std::nullopt;
            }
            byteRate = le32(format, 8);
        } else if (id == "data") {
            if (!byteRate || *byteRate == 0) {
                return std::nullopt;
            }
            const qint64 held = fileSize - file.pos();
            const qint64 bytes = size == 0 || qint64(size) > held ? held : qint64(size);
            return bytes * 1000 / *byteRate;
        }
        if (!file.seek(file.pos() + size + (size & 1))) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}
