/*
 * Outgoing text is split into numbered parts handed to the data channel in order, while incoming
 * texts run through one assembler that yields a message once its last part has arrived.
 */
#include "remote/RdFramedTextChannel.h"

#include "calls/rtc/RtcDataChannel.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"

RdFramedTextChannel::RdFramedTextChannel(std::shared_ptr<RtcDataChannel> channel, QObject *parent)
    : QObject(parent), _channel(std::move(channel))
{
    connect(_channel.get(), &RtcDataChannel::textReceived, this, [this](const QString &text) {
        // An empty result also means a part was stored or a broken sequence discarded, so only the
        // flag, which the next accept clears, tells an oversized message apart.
        if (const auto message = _assembler.accept(text)) {
            Q_EMIT messageReceived(*message);
        } else if (_assembler.droppedTooLarge()) {
            qCWarning(logRd).noquote() << QStringLiteral("rd message too large, dropped: channel=")
                    + logText(_channel->label());
            Q_EMIT tooLargeDropped();
        }
    });
    // Parts joined so far can't be completed after a close.
    connect(_channel.get(), &RtcDataChannel::closed, this, [this] { _assembler.reset(); });
}

bool RdFramedTextChannel::isOpen() const
{
    return _channel->state() == RtcDataChannel::State::open;
}

bool RdFramedTextChannel::send(const QByteArray &text)
{
    // Each call uses up an id, even for text that fits unsplit or fails midway.
    const QList<QByteArray> parts = RdMessageFraming::split(text, _nextMessageId++);
    try {
        for (const QByteArray &part : parts) {
            _channel->sendUtf8Text(part);
        }
        return true;
    } catch (...) {
        qCWarning(logRd).noquote() << QStringLiteral("rd send failed: channel=") + logText(_channel->label())
                + QStringLiteral(" bytes=") + QString::number(text.size()) + QStringLiteral(" error=")
                + logText(describeException(std::current_exception()));
        return false;
    }
}
