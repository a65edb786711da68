#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTcpSocket;
class QTemporaryFile;

namespace devserver {

// The server side of one HTTP/1.1 connection of the development server: reads one request (a
// Content-Length body is spooled to a file as it arrives, so uploads never sit whole in memory),
// hands it over, and closes the connection once the response has been written.
class HttpServerConnection : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        // As sent, percent-encoding and all, without the query.
        QString path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        qint64 contentLength = 0;
        // The spooled body; empty when there was none.
        QString bodyFile;
    };

    using Handler = std::function<void(HttpServerConnection &connection, const Request &request)>;

    // How a response marks the end of its body.
    enum class BodyFraming
    {
        length,
        chunked,
        // Neither a length nor chunks: the body ends when the connection closes.
        untilClose,
    };

    // Takes ownership of the socket. A body larger than maxBodyBytes is answered with 413 before
    // it is read.
    HttpServerConnection(QTcpSocket *socket, QString spoolDirectory, qint64 maxBodyBytes, Handler handler,
                         QObject *parent);
    ~HttpServerConnection() override;

    QTcpSocket *socket() const { return _socket; }
    // Writes a whole response and closes once it has gone out.
    void respond(int status, const QByteArray &contentType, const QByteArray &body,
                 const QList<std::pair<QByteArray, QByteArray>> &headers = {},
                 BodyFraming framing = BodyFraming::length);
    // Closes once everything written so far has gone out.
    void closeWhenWritten();

    // The bytes respond() sends: the head, then the body framed as asked.
    static QByteArray response(int status, const QByteArray &contentType, const QByteArray &body,
                               const QList<std::pair<QByteArray, QByteArray>> &headers = {},
                               BodyFraming framing = BodyFraming::length);

    static QByteArray statusLine(int status);

private:
    void _onReadable();
    bool _parseHead();
    void _finishRequest();

    QTcpSocket *_socket;
    QString _spoolDirectory;
    qint64 _maxBodyBytes;
    Handler _handler;
    QByteArray _headBuffer;
    Request _request;
    std::unique_ptr<QTemporaryFile> _body;
    qint64 _bodyRemaining = 0;
    bool _headDone = false;
    bool _handled = false;
};

} // namespace devserver
