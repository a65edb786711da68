/*
 * Turns errors into JSON files in one folder and later uploads them from there. recordError drops
 * repeats and hands the rest to _writeReportSync, which prunes the folder, replaces secrets and
 * creates the file; uploadPendingReports lists the same folder and removes what was uploaded. The
 * folder is the switch for both: until initialize has set it, they return without doing anything.
 * The clock and the list of secrets are functions supplied from outside, called anew when a report
 * is written.
 */
#include "ui/crash/CrashReportingService.h"

#include "media/MediaService.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "platform/OrderedJsonObject.h"
#include "platform/PrivateFile.h"
#include "platform/RegularFile.h"
#include "platform/SystemName.h"
#include "settings/StoragePaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <chrono>

namespace {

const QString redactedText = QStringLiteral("[redacted]");

qint64 systemNowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The names begin with the time in milliseconds, so sorting by name puts reports of earlier
// milliseconds first. Pruning relies on this order to remove from the old end.
QStringList reportFiles(const QString &folder)
{
    QStringList files;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const auto &entry : entries) {
        if (entry.filePath().endsWith(QLatin1String(".json"))) {
            files.append(entry.filePath());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Date, time with milliseconds, the microseconds when there are any, and "Z".
QString isoTimestamp(qint64 micros)
{
    const qint64 millis = micros / 1000;
    const int micro = int(micros % 1000);
    QString text = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padding to three digits keeps the place value: a time ending in 123045 microseconds gives
    // .123 and then 045, so .123045Z, while one ending in 123000 gives .123Z.
    if (micro != 0) {
        text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    }
    return text + QLatin1Char('Z');
}

} // namespace

CrashReportingService::CrashReportingService(std::shared_ptr<const MediaService> media, Now now)
    : _media(std::move(media)), _now(now ? std::move(now) : Now(systemNowMicros))
{
}

CrashReportingService::~CrashReportingService() = default;

CrashReportingService &CrashReportingService::instance()
{
    static CrashReportingService service(std::make_shared<MediaService>());
    return service;
}

QCoro::Task<> CrashReportingService::initialize()
{
    if (_folder) {
        co_return;
    }
    const QString folder = QDir(co_await StoragePaths::appDataRootDirectory()).filePath(QStringLiteral("crash_reports"));
    PrivateFile::ensureDirectory(folder);
    // Set only after the directory exists: if creating it throws, the service stays uninitialized
    // and a later call tries again.
    _folder = folder;
}

void CrashReportingService::setSecrets(Secrets secrets)
{
    _secrets = std::move(secrets);
}

void CrashReportingService::recordError(const QString &error, const QString &errorType,
                                        const std::optional<QString> &stackTrace,
                                        const std::optional<QString> &context) noexcept
{
    if (!_folder) {
        return;
    }
    try {
        // The stack trace is not part of the key, so the same error reached by another path counts
        // as a repeat. No context and an empty context give the same key.
        const QString place = context.value_or(QString()) + QLatin1Char('\n') + errorType + QLatin1Char('\n') + error;
        if (_written.contains(place)) {
            return;
        }
        // Remembered before the write, so a report that fails to write is not tried again in this
        // run.
        _written.insert(place);
        _writeReportSync(error, errorType, stackTrace, context);
    } catch (...) {
        // Building the log line can throw as well, and an exception leaving a noexcept function
        // would end the process.
        try {
            qCWarning(logCrash).noquote() << logLine(QStringLiteral("crashReporting writeReportFailed"),
                                                     {{QStringLiteral("error"), describeException(std::current_exception())}});
        } catch (...) {
        }
    }
}

void CrashReportingService::recordFrameworkError(const QString &error, const std::optional<QString> &stackTrace,
                                                 const QString &context) noexcept
{
    recordError(error, QStringLiteral("QmlError"), stackTrace, context.isEmpty() ? QStringLiteral("null") : context);
}

QString CrashReportingService::_redact(QString text) const
{
    if (!_secrets) {
        return text;
    }
    for (const QString &secret : _secrets()) {
        // An empty search text matches at every position, so replacing it would scatter the marker
        // through the whole text.
        if (!secret.isEmpty()) {
            text.replace(secret, redactedText);
        }
    }
    return text;
}

void CrashReportingService::_writeReportSync(const QString &error, const QString &errorType,
                                             const std::optional<QString> &stackTrace,
                                             const std::optional<QString> &context)
{
    _pruneOldReportsSync();
    const qint64 micros = _now();
    // For 1700000000123045 microseconds the stem is crash_1700000000123_45.
    const QString stem = QStringLiteral("crash_%1_%2").arg(micros / 1000).arg(micros % 1000);

    QJsonArray stack;
    if (stackTrace) {
        // Redacted before splitting, so a secret that spans a line break is still found whole.
        // Only the first maxStackLines lines are kept.
        const QStringList lines = _redact(*stackTrace).split(QLatin1Char('\n'));
        for (const QString &line : lines.mid(0, maxStackLines)) {
            stack.append(line);
        }
    }
    OrderedJsonObject report;
    report.insert(u"type", QStringLiteral("crash_report"))
        .insert(u"appVersion", QStringLiteral("0.2.0+104"))
        .insert(u"protocolVersion", 0)
        .insert(u"platform", SystemName::current())
        .insert(u"timestamp", isoTimestamp(micros))
        .insert(u"error", _redact(error))
        .insert(u"errorType", errorType)
        .insert(u"stackTrace", stack);
    if (context) {
        report.insert(u"context", _redact(*context));
    }
    const QByteArray bytes = report.toCompactJson();
    const QDir folder(*_folder);
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(attempt);
        if (PrivateFile::createNew(folder.filePath(name + QStringLiteral(".json")), bytes)) {
            return;
        }
    }
}

void CrashReportingService::_pruneOldReportsSync() const
{
    const QStringList files = reportFiles(*_folder);
    // Leaves room for the report about to be written: with 50 files one is removed, with 52 three.
    // Below 50 the signed bound is zero or negative and the loop does not run.
    for (qsizetype i = 0; i < files.size() - (maxReports - 1); ++i) {
        QFile::remove(files.at(i));
    }
}

QCoro::Task<> CrashReportingService::uploadPendingReports(AccountSession session)
{
    if (!_folder || !QDir(*_folder).exists()) {
        co_return;
    }
    // The list is fixed here, so reports written while the uploads are running wait for the next
    // call.
    const QStringList files = reportFiles(*_folder);
    if (files.isEmpty()) {
        co_return;
    }
    qCInfo(logCrash).noquote() << logLine(QStringLiteral("crashReporting uploadPending"),
                                          {{QStringLiteral("count"), files.size()}});
    // The local copy keeps the media service alive across the waits below.
    const auto media = _media;
    for (const QString &file : files) {
        // The try is inside the loop, so one failed report does not hold back those after it.
        try {
            const QByteArray bytes = RegularFile::read(file);
            co_await media->uploadJsonDiagnostics(bytes, session);
            // A report that was uploaded but cannot be deleted is logged as a failure and stays in
            // the folder, so the next call sends it again.
            if (!QFile::remove(file)) {
                throw std::runtime_error("the uploaded report could not be deleted");
            }
        } catch (...) {
            qCWarning(logCrash).noquote() << logLine(
                QStringLiteral("crashReporting uploadFailed"),
                {{QStringLiteral("file"), QFileInfo(file).fileName()},
                 {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}
