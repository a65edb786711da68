#pragma once

#include "server/HttpServerConnection.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSslServer;
class QTcpSocket;

namespace devserver {

// The development server's HTTPS media endpoint: uploads, downloads by media id and call
// diagnostics, behind the account's bearer token. Uploads are spooled to a temporary folder as
// they arrive and streamed back from disk. Tests steer it through a few switches (static pages, a
// download cut short, a forced reply) and read what it received.
class MediaEndpoint : public QObject
{
    Q_OBJECT

public:
    using TokenValidator = std::function<bool(const QString &token)>;

    static constexpr qint64 maxUploadBytes = 32 * 1024 * 1024;

    struct RecordedRequest
    {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        qint64 bodySize = 0;
    };

    struct Page
    {
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Sent with chunked transfer coding instead of a length.
        bool chunked = false;
        // Sent with neither a length nor chunks: the body ends when the connection closes.
        bool endsAtClose = false;

        HttpServerConnection::BodyFraming framing() const;
    };

    // A download or static page that stops after some body bytes (as sent, chunk framing included):
    // the connection is closed, or held open in silence.
    struct CutOff
    {
        qint64 afterBytes = 0;
        bool closeConnection = true;
    };

    struct StoredMedia
    {
        QString path;
        QByteArray mimeType;
        qint64 size = 0;
    };

    explicit MediaEndpoint(TokenValidator validator, QObject *parent = nullptr);
    ~MediaEndpoint() override;

    // Listens with the development certificate; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listenTls(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return _port; }
    QUrl baseUrl() const;

    int requestCount() const { return int(_requests.size()); }
    const QList<RecordedRequest> &requests() const { return _requests; }
    QList<QByteArray> diagnosticsReports() const { return _diagnostics; }
    std::optional<StoredMedia> media(const QString &mediaId) const;
    QByteArray mediaBytes(const QString &mediaId) const;
    // Stores media as an upload would; the id is made up unless given.
    QString addMedia(const QByteArray &bytes, const QByteArray &mimeType, const QString &mediaId = QString());

    // Test switches.
    void servePage(const QString &path, Page page);
    void setDownloadCutOff(std::optional<CutOff> cutOff) { _downloadCutOff = cutOff; }
    // Downloads sent with neither a length nor chunks, ending when the connection closes.
    void setDownloadsEndAtClose(bool endAtClose) { _downloadsEndAtClose = endAtClose; }
    // Downloads and pages that reached their cut-off and now hold the connection open.
    int stalledDownloads() const { return _stalledDownloads; }
    void setForcedReply(std::optional<Page> reply) { _forcedReply = std::move(reply); }

private:
    using Request = HttpServerConnection::Request;

    void _accept();
    void _handle(HttpServerConnection &connection, const Request &request);
    bool _authorized(const Request &request) const;
    void _upload(HttpServerConnection &connection, const Request &request);
    void _diagnosticsReport(HttpServerConnection &connection, const Request &request);
    void _download(HttpServerConnection &connection, const QString &mediaId);
    void _servePage(HttpServerConnection &connection, const Page &page);
    void _reply(HttpServerConnection &connection, const Page &page);
    void _jsonReply(HttpServerConnection &connection, int status, const QByteArray &json);

    TokenValidator _validator;
    QTemporaryDir _storage;
    std::unique_ptr<QSslServer> _server;
    quint16 _port = 0;
    QList<RecordedRequest> _requests;
    QHash<QString, StoredMedia> _media;
    QHash<QString, Page> _pages;
    QList<QByteArray> _diagnostics;
    std::optional<CutOff> _downloadCutOff;
    bool _downloadsEndAtClose = false;
    int _stalledDownloads = 0;
    std::optional<Page> _forcedReply;
};

} // namespace devserver
