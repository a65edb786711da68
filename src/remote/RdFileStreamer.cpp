/*
 * Reads a file block by block and sends each block as one binary message, pausing while too much
 * is queued. The channel is asked for again through the callback around each wait instead of being
 * held. Cancellation is polled, and fails the loop and the wait with the same StateError.
 */
#include "remote/RdFileStreamer.h"

#include "calls/rtc/RtcDataChannel.h"
#include "platform/Clock.h"
#include "platform/Completer.h"
#include "platform/FileSystemException.h"
#include "platform/StateError.h"

#include <QFile>

namespace {
const QString notOpenText = QStringLiteral("Remote desktop file channel is not open.");

std::shared_ptr<RtcDataChannel> openChannel(const RdFileStreamer::Stream &stream)
{
    auto channel = stream.channel();
    if (!channel || channel->state() != RtcDataChannel::State::open) {
        throw StateError(notOpenText);
    }
    return channel;
}

} // namespace

QString RdFileStreamer::cancelledText()
{
    return QStringLiteral("Remote desktop file transfer cancelled.");
}

QCoro::Task<> RdFileStreamer::stream(QString path, qint64 offset, Stream stream)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    }
    if (offset > 0 && !file.seek(offset)) {
        throw FileSystemException(QStringLiteral("Cannot seek in file: ") + file.errorString(), path);
    }
    // Counts from the file's start: a resume at 65536 reports 131072 after one full block.
    qint64 sent = offset;
    while (true) {
        const QByteArray block = file.read(blockBytes);
        // End of file and a read error both give an empty block; the error state tells them apart.
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                throw FileSystemException(QStringLiteral("Cannot read file: ") + file.errorString(), path);
            }
            co_return;
        }
        if (stream.isCancelled()) {
            throw StateError(cancelledText());
        }
        // Fails at once on a closed channel; the second lookup is needed because it may close
        // during the wait.
        openChannel(stream);
        co_await _waitForRoom(stream);
        openChannel(stream)->sendBinary(block);
        sent += block.size();
        stream.onSent(sent);
    }
}

QCoro::Task<> RdFileStreamer::_waitForRoom(const Stream &stream)
{
    while (!stream.isCancelled()) {
        const auto channel = openChannel(stream);
        if (channel->bufferedAmount() < highWaterBytes) {
            co_return;
        }
        // The channel's room, its closing or the timer ends this round; the loop then checks
        // everything again.
        Completer<bool> woken;
        QObject context;
        QObject::connect(channel.get(), &RtcDataChannel::bufferedAmountLow, &context, [woken]() mutable { woken.complete(true); });
        QObject::connect(channel.get(), &RtcDataChannel::closed, &context, [woken]() mutable { woken.complete(true); });
        const auto timer = _clock.schedule(recheckInterval, [woken]() mutable { woken.complete(true); });
        co_await woken;
    }
    throw StateError(cancelledText());
}
