#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class RtcDataChannel;

// Sends a file's bytes on a data channel as binary messages of 64 KiB (the last shorter), keeping
// at most 4 MiB queued in the channel: above that it waits for the channel's low-water event
// (1 MiB, set by the channel's owner) or 40 ms, whichever comes first. Event loop thread only.
class RdFileStreamer
{
public:
    static constexpr qint64 blockBytes = 65536;
    static constexpr quint64 highWaterBytes = 4'194'304;
    static constexpr std::chrono::milliseconds recheckInterval{40};

    struct Stream
    {
        // The channel to send on; none when it went.
        std::function<std::shared_ptr<RtcDataChannel>()> channel;
        // Asked before every block and while waiting for room.
        std::function<bool()> isCancelled;
        // The bytes sent so far (from the file's start) after each block.
        std::function<void(qint64 bytesSent)> onSent;
    };

    explicit RdFileStreamer(Clock &clock) : _clock(clock) {}

    // What a cancelled transfer fails with, on either side.
    static QString cancelledText();

    // Streams the file from the offset. Throws StateError "Remote desktop file transfer
    // cancelled." or "Remote desktop file channel is not open.", or the failure of a read or send.
    QCoro::Task<> stream(QString path, qint64 offset, Stream stream);

private:
    QCoro::Task<> _waitForRoom(const Stream &stream);

    Clock &_clock;
};
