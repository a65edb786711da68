/*
 * Streams an HTTP reply into a file and ends with a progress of 1.0 or an exception. The readyRead
 * signal drives drain, which checks the status and the disk room and writes the body; after the
 * reply has finished, drain runs once more and the outcome is judged. The handlers and the
 * coroutine share the counters, the time-out flag and the stored failure by reference. An error
 * inside drain is kept and rethrown after the wait, not thrown through the signal.
 */
#include "transcription/ModelArchiveDownloader.h"

#include "net/SocketException.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "transcription/TranscriptionException.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr auto connectTimeout = 30s;
constexpr qint64 readChunkBytes = 64 * 1024;

// Network objects are released with deleteLater: the reply may still be inside its own signal
// emission when the download ends.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

// The parameters are taken by value because the coroutine suspends, and references to the caller's
// arguments might not last that long.
QCoro::Task<> ModelArchiveDownloader::downloadFile(ProgressCallback onProgress, QString file, QUrl address,
                                                   QSslConfiguration tlsConfiguration, DiskSpaceGuard::Policy disk)
{
    QFile out(file);
    // The target is emptied before the request goes out, and a failed download leaves there what
    // was written so far.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw FileSystemException(QStringLiteral("Cannot write file: ") + out.errorString(), file);
    }
    DiskSpaceGuard room(QFileInfo(file).absolutePath(), std::move(disk));
    std::unique_ptr<QNetworkAccessManager, DeleteLater> network(new QNetworkAccessManager);
    QNetworkRequest request(address);
    request.setSslConfiguration(tlsConfiguration);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(request));
    QNetworkReply *const replyPtr = reply.get();
    // Declared after the reply, so its connections end before the reply is released.
    QObject context;

    qint64 received = 0;
    // -1 until drain has looked at the headers, then the stated length, or 0 when none is stated.
    qint64 total = -1;
    bool timedOut = false;
    std::exception_ptr failure;

    // The connect time-out covers name lookup, connection and TLS handshake, anew for each redirect.
    std::unique_ptr<TimerHandle> connectTimer;
    const auto armConnectTimer = [&] {
        connectTimer = Clock::instance().schedule(connectTimeout, [&timedOut, replyPtr] {
            // The flag is set before abort, because abort finishes the reply at once and the code
            // after the wait must see why.
            timedOut = true;
            replyPtr->abort();
        });
    };
    armConnectTimer();
    QObject::connect(replyPtr, &QNetworkReply::redirected, &context, armConnectTimer);
    // Once the request is sent the timer is dropped, so a large body may take longer than 30
    // seconds.
    QObject::connect(replyPtr, &QNetworkReply::requestSent, &context, [&] { connectTimer.reset(); });

    const auto drain = [&] {
        // After a failure nothing more is written, and an aborted reply is closed and has nothing
        // to read.
        if (failure || !replyPtr->isOpen()) {
            return;
        }
        try {
            if (replyPtr->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                replyPtr->readAll(); // an error page, not the archive
                return;
            }
            // Runs once, at the first data of a 200 reply: a missing length reads as 0, which is
            // no longer negative. The disk is checked before the first byte is written.
            if (total < 0) {
                const qint64 length = replyPtr->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                total = length > 0 ? length : 0;
                room.ensureRoomFor(total);
            }
            while (replyPtr->bytesAvailable() > 0) {
                const QByteArray chunk = replyPtr->read(readChunkBytes);
                // Room is claimed before the write, so a chunk that does not fit never reaches the
                // file.
                room.claim(chunk.size());
                if (out.write(chunk) != chunk.size()) {
                    throw FileSystemException(QStringLiteral("Cannot write file: ") + out.errorString(), file);
                }
                received += chunk.size();
                if (total > 0) {
                    // With 262144 bytes stated, the first full chunk of 65536 reports 0.25. An
                    // exception from the callback is caught below like a write error.
                    onProgress(double(received) / double(total));
                }
            }
        } catch (...) {
            // Stored before abort, since abort signals the end of the reply and may run drain
            // again, which must then return early.
            failure = std::current_exception();
            replyPtr->abort();
        }
    };
    QObject::connect(replyPtr, &QNetworkReply::readyRead, &context, drain);

    // The finished signal comes once; waiting for it after it has fired would never resume.
    if (!replyPtr->isFinished()) {
        co_await qCoro(replyPtr, &QNetworkReply::finished);
    }
    connectTimer.reset();
    // Picks up bytes that arrived after the last readyRead, so it has to run before the file is
    // closed.
    drain();
    out.close();

    // The order of these checks matters: a stored failure and a time-out both abort the reply,
    // which would otherwise show up below as a mere cancelled transfer.
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (timedOut) {
        throw SocketException(QStringLiteral("Connecting to %1 timed out.").arg(address.host()));
    }
    const QVariant status = replyPtr->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the transport error, because Qt reports a status such as 404 as an error too,
    // and the caller should get the HTTP failure. Without any response there is no status, and the
    // next check decides.
    if (status.isValid() && status.toInt() != 200) {
        throw TranscriptionException(TranscriptionException::modelDownloadFailed,
                                     QStringLiteral("HTTP %1 for %2").arg(status.toInt()).arg(address.toString()));
    }
    if (replyPtr->error() != QNetworkReply::NoError) {
        throw SocketException(replyPtr->errorString());
    }
    if (received == 0) {
        throw TranscriptionException(TranscriptionException::modelDownloadFailed,
                                     QStringLiteral("Downloaded model file is empty."));
    }
    if (total > 0 && received != total) {
        // A reply that stops short of its stated length is cut off, whatever the transport says.
        throw SocketException(QStringLiteral("The download of %1 broke off after %2 of %3 bytes.")
                                  .arg(address.toString())
                                  .arg(received)
                                  .arg(total));
    }
    onProgress(1.0);
}
