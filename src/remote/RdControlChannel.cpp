#include "remote/RdControlChannel.h"

#include "calls/rtc/RtcDataChannel.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "platform/StateError.h"
#include "remote/DesktopClipboardService.h"
#include "remote/RdClipboardFiles.h"
#include "remote/RdPeerLink.h"
#include "remote/RdPeerNumbers.h"
#include "remote/RdSessionHolder.h"
#include "remote/TextClipboard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <climits>

namespace {

// A JSON number as a whole number (its fraction dropped, held within an int); none for anything else.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    const auto number = value.isDouble() ? RdPeerNumbers::clamped(value.toDouble(), INT_MIN, INT_MAX) : std::nullopt;
    return number ? std::optional(int(*number)) : std::nullopt;
}

// A text value; "" when missing; none for another kind.
std::optional<QString> textOrEmpty(const QJsonObject &message, const QString &key)
{
    const QJsonValue value = message.value(key);
    if (value.isUndefined()) {
        return QString();
    }
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// At most `length` code units, without cutting a character in two.
QString leading(const QString &text, qsizetype length)
{
    if (text.size() <= length) {
        return text;
    }
    return text.left(text.at(length - 1).isHighSurrogate() ? length - 1 : length);
}

} // namespace

RdControlChannel::RdControlChannel(RdSessionHolder &session, const RdPeerLink &link, Services services, QObject *parent)
    : QObject(parent), _session(session), _link(link), _services(std::move(services)), _pull(_services.clock)
{}

void RdControlChannel::bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel)
{
    if (!_link.isCurrent(connection)) {
        return;
    }
    _channel.reset(new RdFramedTextChannel(channel));
    connect(_channel.get(), &RdFramedTextChannel::messageReceived, this, &RdControlChannel::_onMessage);
    connect(channel.get(), &RtcDataChannel::opened, this, [this, connection, channel] {
        if (_link.isCurrent(connection) && _channel && _channel->channel() == channel) {
            _flushPendingResolution();
        }
    });
    if (channel->state() == RtcDataChannel::State::open) {
        _flushPendingResolution();
    }
}

void RdControlChannel::send(const QJsonObject &message)
{
    if (message.value(QStringLiteral("t")).toString() == QLatin1String("res")) {
        _pendingResolution = message;
    }
    if (_channel && _channel->isOpen()) {
        _channel->send(QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
}

void RdControlChannel::setCaptureSize(QSize size)
{
    _pendingResolution = QJsonObject{
        {QStringLiteral("t"), QStringLiteral("res")},
        {QStringLiteral("w"), size.width()},
        {QStringLiteral("h"), size.height()},
    };
}

void RdControlChannel::requestRemoteClipboard()
{
    if (!_session.hasRole(RdRole::viewer)) {
        throw StateError(QStringLiteral("Remote clipboard sync is available only in the viewer window."));
    }
    _pull.open();
    send({{QStringLiteral("t"), QStringLiteral("clipboard_pull_request")}});
}

void RdControlChannel::reset()
{
    _pendingResolution.reset();
    _pull.cancel();
}

void RdControlChannel::_flushPendingResolution()
{
    if (_session.hasRole(RdRole::host) && _pendingResolution) {
        send(*_pendingResolution);
    }
}

void RdControlChannel::_onMessage(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject message = document.object();
    const QJsonValue type = message.value(QStringLiteral("t"));
    if (!document.isObject() || !type.isString()) {
        return;
    }
    const QString kind = type.toString();
    const bool viewer = _session.hasRole(RdRole::viewer);
    if (kind == QLatin1String("res")) {
        _applyResolution(message);
    } else if (kind == QLatin1String("quality")) {
        const QJsonValue maxBitrate = message.value(QStringLiteral("maxBitrate"));
        const auto bitrate = maxBitrate.isUndefined() ? std::optional(0) : wholeNumber(maxBitrate);
        if (bitrate) {
            _services.applyQualityHint(*bitrate);
        }
    } else if (kind == QLatin1String("clipboard")) {
        const auto clipboardText = textOrEmpty(message, QStringLiteral("text"));
        if (clipboardText && (!viewer || _pull.takeAnswer())) {
            _applyRemoteClipboard(*clipboardText);
        }
    } else if (kind == QLatin1String("clipboard_image")) {
        const auto png = textOrEmpty(message, QStringLiteral("pngBase64"));
        if (png && (!viewer || _pull.takeAnswer())) {
            startDetached(_applyRemoteClipboardImage(*png), QStringLiteral("rd.clipboardImage"));
        }
    } else if (kind == QLatin1String("clipboard_files")) {
        if (!viewer) {
            startDetached(_services.applyFiles(RdClipboardFiles::distinctPaths(message.value(QStringLiteral("paths")))),
                          QStringLiteral("rd.clipboardFiles"));
        }
    } else if (kind == QLatin1String("clipboard_files_manifest")) {
        if (viewer && _pull.takeAnswer()) {
            startDetached(_services.pullFiles(RdClipboardFiles::distinctPaths(message.value(QStringLiteral("paths")))),
                          QStringLiteral("rd.clipboardFilesPull"));
        }
    } else if (kind == QLatin1String("clipboard_pull_request") && _session.hasRole(RdRole::host)) {
        startDetached(_sendHostClipboardSnapshot(), QStringLiteral("rd.clipboardPull"));
    }
}

void RdControlChannel::_applyResolution(const QJsonObject &message)
{
    RdSessionSnapshot::Changes changes;
    changes.screenWidth = wholeNumber(message.value(QStringLiteral("w")));
    changes.screenHeight = wholeNumber(message.value(QStringLiteral("h")));
    _session.update(changes);
}

void RdControlChannel::_applyRemoteClipboard(const QString &text)
{
    if (text.isEmpty() || text.size() > maxClipboardTextLength) {
        return;
    }
    _services.text.setText(text);
    qCInfo(logRd).noquote() << QStringLiteral("rd clipboard received: ") + QString::number(text.size())
            + QStringLiteral(" chars");
}

QCoro::Task<> RdControlChannel::_applyRemoteClipboardImage(QString base64)
{
    if (base64.isEmpty()) {
        co_return;
    }
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray png = decoded.decoded;
    if (!decoded || png.isEmpty() || png.size() > maxClipboardImageBytes) {
        co_return;
    }
    const qsizetype bytes = png.size();
    try {
        if (co_await _services.clipboard.setClipboardImagePng(png)) {
            qCInfo(logRd).noquote() << QStringLiteral("rd clipboard image received: ") + QString::number(bytes)
                    + QStringLiteral(" bytes");
        }
    } catch (...) {
        qCWarning(logRd).noquote() << QStringLiteral("rd clipboard image not applied: ")
                + logText(describeException(std::current_exception()));
    }
}

QCoro::Task<> RdControlChannel::_sendHostClipboardSnapshot()
{
    QPointer<RdControlChannel> self(this);
    QStringList files;
    try {
        files = co_await _services.clipboard.getClipboardFilePaths();
    } catch (...) {
        qCWarning(logRd).noquote() << QStringLiteral("rd clipboard files unreadable: ")
                + logText(describeException(std::current_exception()));
    }
    if (!self || !_session.hasRole(RdRole::host)) {
        co_return;
    }
    const QStringList named = _services.readableFiles(files);
    if (!named.isEmpty()) {
        send({{QStringLiteral("t"), QStringLiteral("clipboard_files_manifest")},
              {QStringLiteral("paths"), QJsonArray::fromStringList(named)}});
        co_return;
    }
    std::optional<QByteArray> png;
    try {
        png = co_await _services.clipboard.getClipboardImagePng();
    } catch (...) {
        // A reply the channel should not give counts as no image.
        qCWarning(logRd).noquote() << QStringLiteral("rd clipboard image unreadable: ")
                + logText(describeException(std::current_exception()));
    }
    if (!self || !_session.hasRole(RdRole::host)) {
        co_return;
    }
    if (png && !png->isEmpty()) {
        // A larger image sends nothing at all, not even the text.
        if (png->size() <= maxClipboardImageBytes) {
            send({{QStringLiteral("t"), QStringLiteral("clipboard_image")},
                  {QStringLiteral("pngBase64"), QString::fromLatin1(png->toBase64())}});
        }
        co_return;
    }
    const QString text = _services.text.text().trimmed();
    if (!text.isEmpty()) {
        send({{QStringLiteral("t"), QStringLiteral("clipboard")},
              {QStringLiteral("text"), leading(text, maxClipboardTextLength)}});
    }
}
