#pragma once

#include "protocol/AccountSession.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MediaService;

// Crash reports: one small JSON file per error under "crash_reports" in the active profile's data
// root, written synchronously so that it is on disk even when the process ends right after, at
// most 50 kept, and uploaded to the media endpoint after each sign-in.
//
// Lives on the interface thread. recordError never throws and writes nothing before initialize().
// A report never overwrites another (a taken name gets "_2", "_3", ... before ".json"), never holds
// a secret that the secrets source names ("[redacted]" instead), and the same error text at the
// same place is written once per run, so an error repeating every frame neither stalls the window
// nor prunes older reports away.
class CrashReportingService
{
public:
    static constexpr int maxReports = 50;
    static constexpr int maxStackLines = 80;

    // Microseconds since the epoch, UTC.
    using Now = std::function<qint64()>;
    // The secret texts of now that a report must not hold.
    using Secrets = std::function<QStringList()>;

    explicit CrashReportingService(std::shared_ptr<const MediaService> media, Now now = {});
    ~CrashReportingService();

    static CrashReportingService &instance();

    // Takes "crash_reports" under the active profile's data root and creates it; later calls do
    // nothing. Throws FileSystemException when the folder cannot be created.
    QCoro::Task<> initialize();
    bool initialized() const { return _folder.has_value(); }
    std::optional<QString> folder() const { return _folder; }

    void setSecrets(Secrets secrets);

    void recordError(const QString &error, const QString &errorType, const std::optional<QString> &stackTrace,
                     const std::optional<QString> &context = std::nullopt) noexcept;
    // An error the QML engine reported; the context says where it happened ("null" when unknown).
    void recordFrameworkError(const QString &error, const std::optional<QString> &stackTrace,
                              const QString &context) noexcept;

    // Uploads every pending report with the login's bearer token and deletes each accepted one; a
    // failed one stays for the next time. Never throws.
    QCoro::Task<> uploadPendingReports(AccountSession session);

private:
    void _writeReportSync(const QString &error, const QString &errorType, const std::optional<QString> &stackTrace,
                          const std::optional<QString> &context);
    void _pruneOldReportsSync() const;
    QString _redact(QString text) const;

    std::shared_ptr<const MediaService> _media;
    Now _now;
    Secrets _secrets;
    std::optional<QString> _folder;
    QSet<QString> _written;
};
