#include "support/RemoteDesktopServiceProbe.h"

#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "remote/RdFileChannel.h"
#include "remote/RdPeerLink.h"
#include "remote/RemoteDesktopService.h"

#include <QJsonDocument>

void RemoteDesktopServiceProbe::sendFileJson(const QJsonObject &message)
{
    _engine->_file->sendJson(message);
}

void RemoteDesktopServiceProbe::sendFileBytes(const QByteArray &bytes)
{
    _engine->_file->channel()->sendBinary(bytes);
}

void RemoteDesktopServiceProbe::recordFileTexts()
{
    QObject::connect(_engine->_file->channel().get(), &RtcDataChannel::textReceived, _texts.get(),
                     [texts = _texts.get()](const QString &text) {
                         const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
                         if (document.isObject()) {
                             texts->list.append(document.object());
                         }
                     });
}

QList<QJsonObject> RemoteDesktopServiceProbe::fileTextsOfType(const QString &type) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &message : _texts->list) {
        if (message.value(QStringLiteral("t")).toString() == type) {
            found.append(message);
        }
    }
    return found;
}

QCoro::Task<> RemoteDesktopServiceProbe::silenceConnection()
{
    if (RtcPeerConnection *connection = _engine->_link->connection()) {
        co_await connection->close();
    }
}
