#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class RemoteDesktopService;

// Reaches into an engine as a misbehaving or vanishing peer would: raw messages on its "rd-file"
// channel past every check of its own, the file channel's texts as they arrive, and a connection
// that stops without the engine noticing. Event loop thread only.
class RemoteDesktopServiceProbe
{
public:
    explicit RemoteDesktopServiceProbe(RemoteDesktopService &engine) : _engine(&engine) {}

    // One JSON message on the current "rd-file" channel, as it stands.
    void sendFileJson(const QJsonObject &message);
    // One binary message on the current "rd-file" channel.
    void sendFileBytes(const QByteArray &bytes);
    // Records every text message the current "rd-file" channel receives from now on.
    void recordFileTexts();
    const QList<QJsonObject> &fileTexts() const { return _texts->list; }
    // The recorded messages of one type ("t").
    QList<QJsonObject> fileTextsOfType(const QString &type) const;

    // Closes the current peer connection behind the engine's back: it goes on believing it is
    // connected while the other side hears nothing more and has to build a new connection.
    QCoro::Task<> silenceConnection();

private:
    struct Texts : QObject
    {
        QList<QJsonObject> list;
    };

    QPointer<RemoteDesktopService> _engine;
    std::shared_ptr<Texts> _texts = std::make_shared<Texts>();
};
