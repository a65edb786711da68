#pragma once

#include "protocol/ProtocolFrame.h"

#include <QByteArray>
#include <QByteArrayView>

#include <exception>
#include <optional>

// Cuts a byte stream into frames. A framing error (a length out of range, flags other than 0)
// throws TalvoProtocolException with code 8 and is sticky: the stream cannot be resynchronised,
// so every later call throws the same error.
class FrameReader
{
public:
    void append(QByteArrayView chunk);

    // The next whole frame, or nothing until more bytes arrive.
    std::optional<ProtocolFrame> next();

    qsizetype bufferedBytes() const { return _buffer.size() - _offset; }

private:
    void _compact();

    QByteArray _buffer;
    qsizetype _offset = 0;
    std::exception_ptr _error;
};
