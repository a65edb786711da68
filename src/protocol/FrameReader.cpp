#include "protocol/FrameReader.h"

#include "protocol/TalvoProtocolException.h"

#include <QtEndian>

namespace {

TalvoProtocolException framingError(const char *message)
{
    return TalvoProtocolException(QString::fromLatin1(message), TalvoProtocolException::protocolViolation);
}

} // namespace

void FrameReader::append(QByteArrayView chunk)
{
    _compact();
    _buffer.append(chunk);
}

std::optional<ProtocolFrame> FrameReader::next()
{
    if (_error) {
        std::rethrow_exception(_error);
    }
    const qsizetype available = _buffer.size() - _offset;
    if (available < 4) {
        return std::nullopt;
    }
    const auto *at = reinterpret_cast<const uchar *>(_buffer.constData()) + _offset;
    const quint32 length = qFromBigEndian<quint32>(at);
    try {
        if (length < ProtocolFrame::minLength) {
            throw framingError("Server sent an invalid frame header.");
        }
        if (length > ProtocolFrame::maxLength) {
            throw framingError("Server sent an oversized frame.");
        }
        if (available < qsizetype(length) + 4) {
            return std::nullopt;
        }
        const quint8 flags = at[5];
        if (flags & ~quint8(1)) {
            throw framingError("Server sent unsupported frame flags.");
        }
        if (flags & 1) {
            throw framingError("Compressed frames are not supported yet.");
        }
    } catch (const TalvoProtocolException &) {
        _error = std::current_exception();
        throw;
    }
    ProtocolFrame frame{at[4], at[5], QByteArray(reinterpret_cast<const char *>(at) + 6, qsizetype(length) - 2)};
    _offset += qsizetype(length) + 4;
    return frame;
}

void FrameReader::_compact()
{
    // Consumed bytes are dropped lazily, so that cutting many small frames out of one chunk
    // does not move the rest of the buffer each time.
    if (_offset == _buffer.size()) {
        _buffer.resize(0);
        _offset = 0;
    } else if (_offset > 0 && _offset >= _buffer.size() / 2) {
        _buffer.remove(0, _offset);
        _offset = 0;
    }
}
