/*
 * Supplies network managers that answer each request with an access error and count it, sending
 * nothing. The counter is shared by all managers in the process.
 */
#include "ui/widgets/RefusingNetworkAccess.h"

#include <QNetworkReply>
#include <QTimer>

#include <atomic>

namespace {

// Atomic because a QML engine may create and use managers on several threads.
std::atomic<int> refused{0};

// A reply that fails at once, as if the network refused access.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(const QNetworkRequest &request, QNetworkAccessManager::Operation operation, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setOpenMode(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("Network access is disabled here."));
        setFinished(true);
        // The signals wait for the event loop, since the caller can connect only once it has the
        // reply. With the reply as context, nothing is emitted if it is deleted first.
        QTimer::singleShot(0, this, [this] {
            Q_EMIT errorOccurred(QNetworkReply::ContentAccessDenied);
            Q_EMIT finished();
        });
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    // Reports that there is nothing to read, in line with bytesAvailable.
    qint64 readData(char *, qint64) override { return -1; }
};

class RefusingManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        ++refused;
        return new RefusedReply(request, operation, this);
    }
};

} // namespace

QNetworkAccessManager *RefusingNetworkAccessFactory::create(QObject *parent)
{
    return new RefusingManager(parent);
}

int RefusingNetworkAccessFactory::refusedCount()
{
    return refused.load();
}
