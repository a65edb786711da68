#pragma once

#include "media/MediaCacheStats.h"
#include "media/MediaService.h"
#include "transcription/TranscriptionModelStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class TranscriptionService;

// The data and storage page: the media network counters with their reset, the speech model's
// status and install (through the process-wide install, so a reopened page shows one running),
// the automatic photo download and link preview switches, and the media cache with its clearing.
// A switch whose write fails is told in a notice. Results arriving after the page went are dropped.
class DataAndStorageViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The last load's failure; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString uploadedText READ uploadedText NOTIFY changed)
    Q_PROPERTY(QString downloadedText READ downloadedText NOTIFY changed)
    Q_PROPERTY(QString cacheSizeText READ cacheSizeText NOTIFY changed)
    Q_PROPERTY(int cacheFileCount READ cacheFileCount NOTIFY changed)
    Q_PROPERTY(bool modelInstalled READ modelInstalled NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    // Whole per cent of the running install.
    Q_PROPERTY(int installPercent READ installPercent NOTIFY changed)
    Q_PROPERTY(double installProgress READ installProgress NOTIFY changed)
    Q_PROPERTY(bool clearing READ clearing NOTIFY changed)
    Q_PROPERTY(bool resetting READ resetting NOTIFY changed)
    Q_PROPERTY(bool autoDownloadPhotos READ autoDownloadPhotos NOTIFY changed)
    Q_PROPERTY(bool linkPreviewsEnabled READ linkPreviewsEnabled NOTIFY changed)

public:
    explicit DataAndStorageViewModel(QObject *parent = nullptr);

    bool loading() const { return _loading; }
    QString errorText() const { return _errorText; }
    QString uploadedText() const;
    QString downloadedText() const;
    QString cacheSizeText() const { return formatBytes(_stats.totalBytes); }
    int cacheFileCount() const { return _stats.fileCount; }
    bool modelInstalled() const { return _status && _status->installed; }
    bool installing() const;
    int installPercent() const { return percent(installProgress()); }
    double installProgress() const;
    bool clearing() const { return _clearing; }
    bool resetting() const { return _resetting; }
    bool autoDownloadPhotos() const;
    bool linkPreviewsEnabled() const;

    // Tests point the page at their own services.
    void setTranscription(TranscriptionService *transcription) { _transcription = transcription; }
    MediaService &media() { return _media; }

    static QString formatBytes(qint64 count);
    // A fraction as whole per cent, halves away from zero.
    static int percent(double fraction);
    static QString describeInstallError(const QString &failure);

    Q_INVOKABLE void load(bool showSpinner = true);
    Q_INVOKABLE void resetUsage();
    Q_INVOKABLE void clearCache();
    Q_INVOKABLE void installModel();
    Q_INVOKABLE void setAutoDownloadPhotos(bool on);
    Q_INVOKABLE void setLinkPreviewsEnabled(bool on);

    QCoro::Task<> loadAsync(bool showSpinner);
    QCoro::Task<> resetUsageAsync();
    QCoro::Task<> clearCacheAsync();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    QCoro::Task<> _installModel();
    QCoro::Task<> _write(QCoro::Task<> write);
    TranscriptionService &_transcriptionService() const;

    MediaService _media;
    TranscriptionService *_transcription = nullptr;
    bool _loading = true;
    QString _errorText;
    MediaCacheStats _stats;
    std::optional<TranscriptionModelStatus> _status;
    bool _clearing = false;
    bool _resetting = false;
};
