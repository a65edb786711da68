/*
 * Gathers the page's figures from process-wide stores, the media cache and the transcription
 * service, and runs its actions as detached coroutines. Usage counters, switches and install
 * progress are read from their shared sources on each call, while cache statistics and model
 * status are copies that have to be fetched again after a change. Every property shares the one
 * changed signal, so each step that alters the page's state emits it. Outcomes of actions go out
 * as notices, but a failed load fills errorText instead.
 */
#include "ui/settings/DataAndStorageViewModel.h"

#include "platform/AsyncTask.h"
#include "settings/DataAndStorageSettingsStore.h"
#include "settings/MediaUsageStore.h"
#include "transcription/TranscriptionService.h"
#include "ui/settings/FailureNotice.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/SpeechModelInstall.h"

#include <QPointer>

#include <array>
#include <cmath>

DataAndStorageViewModel::DataAndStorageViewModel(QObject *parent) : QObject(parent)
{
    // These sources can change without this page, for example through another instance, and their
    // getters here hold no copy, so passing the signal on is enough to refresh them.
    connect(&DataAndStorageSettingsStore::instance().notifier(), &ChangeNotifier::changed, this,
            &DataAndStorageViewModel::changed);
    connect(&MediaUsageStore::instance().notifier(), &ChangeNotifier::changed, this, &DataAndStorageViewModel::changed);
    connect(&SpeechModelInstall::instance(), &SpeechModelInstall::changed, this, &DataAndStorageViewModel::changed);
}

QString DataAndStorageViewModel::formatBytes(qint64 count)
{
    static constexpr std::array units{"B", "KB", "MB", "GB"};
    double value = double(count);
    std::size_t unit = 0;
    // GB is the last unit, so larger counts stay in it: 5 * 1024 GB is shown as "5120 GB".
    while (value >= 1024 && unit < units.size() - 1) {
        value /= 1024;
        ++unit;
    }
    // One decimal is kept only for scaled values below 10: 1536 gives "1.5 KB", 10240 gives "10
    // KB" and 500 gives "500 B".
    const int decimals = value >= 10 || unit == 0 ? 0 : 1;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

int DataAndStorageViewModel::percent(double fraction)
{
    // Clamping comes before rounding, so 1.7 gives 100 and a negative fraction 0; 0.125 gives 13.
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
}

QString DataAndStorageViewModel::describeInstallError(const QString &failure)
{
    // The codes are searched for inside the text, so one wrapped in a longer message is still
    // recognised. Anything unknown falls through to the general install failure.
    if (failure.contains(QStringLiteral("transcription_model_download_failed"))) {
        return SettingsTexts::modelDownloadFailed();
    }
    if (failure.contains(QStringLiteral("transcription_model_extract_failed"))) {
        return SettingsTexts::modelExtractFailed();
    }
    if (failure.contains(QStringLiteral("transcription_model_invalid")) || failure.contains(QStringLiteral("moonshine_model_invalid"))) {
        return SettingsTexts::modelInvalid();
    }
    return SettingsTexts::modelInstallFailed();
}

QString DataAndStorageViewModel::uploadedText() const
{
    return formatBytes(MediaUsageStore::instance().current().uploadedBytes);
}

QString DataAndStorageViewModel::downloadedText() const
{
    return formatBytes(MediaUsageStore::instance().current().downloadedBytes);
}

bool DataAndStorageViewModel::installing() const { return SpeechModelInstall::instance().running(); }
double DataAndStorageViewModel::installProgress() const { return SpeechModelInstall::instance().progress(); }
bool DataAndStorageViewModel::autoDownloadPhotos() const { return DataAndStorageSettingsStore::instance().current().autoDownloadPhotos; }
bool DataAndStorageViewModel::linkPreviewsEnabled() const
{
    return DataAndStorageSettingsStore::instance().current().linkPreviewsEnabled;
}

TranscriptionService &DataAndStorageViewModel::_transcriptionService() const
{
    // The pointer set by setTranscription is not owned here, so that service has to stay alive
    // while the page uses it.
    return _transcription ? *_transcription : TranscriptionService::instance();
}

void DataAndStorageViewModel::load(bool showSpinner)
{
    startDetached(loadAsync(showSpinner), QStringLiteral("dataAndStorage.load"));
}

QCoro::Task<> DataAndStorageViewModel::loadAsync(bool showSpinner)
{
    QPointer self(this);
    // Without the spinner the flag is left as it stands, which is still true before the first load
    // has finished. The end of the load clears it either way.
    if (showSpinner) {
        _loading = true;
    }
    _errorText.clear();
    Q_EMIT changed();
    try {
        co_await DataAndStorageSettingsStore::instance().load();
        co_await MediaUsageStore::instance().load();
        const MediaCacheStats stats = co_await _media.getCacheStats();
        const TranscriptionModelStatus status = co_await _transcriptionService().getDefaultModelStatus();
        if (!self) {
            co_return;
        }
        // Both results are stored only after both queries succeeded, so a failure leaves the
        // earlier statistics and status in place beside the error text.
        _stats = stats;
        _status = status;
    } catch (...) {
        if (!self) {
            co_return;
        }
        _errorText = describeException(std::current_exception());
    }
    _loading = false;
    Q_EMIT changed();
}

void DataAndStorageViewModel::resetUsage()
{
    startDetached(resetUsageAsync(), QStringLiteral("dataAndStorage.resetUsage"));
}

QCoro::Task<> DataAndStorageViewModel::resetUsageAsync()
{
    // A second call during a reset ends without a notice. The flag is set before the first
    // suspension, so two calls cannot both pass.
    if (_resetting) {
        co_return;
    }
    QPointer self(this);
    _resetting = true;
    Q_EMIT changed();
    // Starts as the success text and is replaced on an exception, so one notice at the end serves
    // both outcomes.
    QString text = SettingsTexts::usageReset();
    try {
        co_await MediaUsageStore::instance().reset();
    } catch (...) {
        text = describeException(std::current_exception());
    }
    if (self) {
        // Released after success and failure alike; otherwise a failed reset would block every
        // later one.
        _resetting = false;
        Q_EMIT changed();
        Q_EMIT notice(text);
    }
}

void DataAndStorageViewModel::clearCache()
{
    startDetached(clearCacheAsync(), QStringLiteral("dataAndStorage.clearCache"));
}

QCoro::Task<> DataAndStorageViewModel::clearCacheAsync()
{
    if (_clearing) {
        co_return;
    }
    QPointer self(this);
    _clearing = true;
    Q_EMIT changed();
    QString text = SettingsTexts::cacheCleared();
    try {
        co_await _media.clearCachedMedia();
        // The size and count are measured again rather than set to zero. If clearing or measuring
        // throws, the former figures stay and the notice tells the error.
        const MediaCacheStats stats = co_await _media.getCacheStats();
        if (!self) {
            co_return;
        }
        _stats = stats;
    } catch (...) {
        text = describeException(std::current_exception());
    }
    if (self) {
        _clearing = false;
        Q_EMIT changed();
        Q_EMIT notice(text);
    }
}

void DataAndStorageViewModel::installModel()
{
    // This asks the process-wide install, so one started by another page instance also blocks a
    // new one.
    if (!installing()) {
        startDetached(_installModel(), QStringLiteral("dataAndStorage.installModel"));
    }
}

QCoro::Task<> DataAndStorageViewModel::_installModel()
{
    QPointer self(this);
    // Taken before the first await, so the later status query does not have to go through this
    // object.
    TranscriptionService &transcription = _transcriptionService();
    // A failed install is reported as a returned text, empty for success, and not as an exception.
    const QString failure = co_await SpeechModelInstall::instance().run(transcription);
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        Q_EMIT notice(describeInstallError(failure));
        co_return;
    }
    try {
        // modelInstalled reads the stored status, so it has to be fetched again before changed and
        // the success notice go out.
        const TranscriptionModelStatus status = co_await transcription.getDefaultModelStatus();
        if (!self) {
            co_return;
        }
        _status = status;
        Q_EMIT changed();
        Q_EMIT notice(SettingsTexts::modelInstalled());
    } catch (...) {
        if (self) {
            // The install itself succeeded here but its status could not be read, so this error is
            // told in place of the success text and the old status stays.
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
}

void DataAndStorageViewModel::setAutoDownloadPhotos(bool on)
{
    // The new value is not stored in this object. The getter goes on reading the settings store,
    // so after a failed write the switch shows whatever the store holds.
    startDetached(_write(DataAndStorageSettingsStore::instance().update({.autoDownloadPhotos = on})),
                  QStringLiteral("dataAndStorage.switch"));
}

void DataAndStorageViewModel::setLinkPreviewsEnabled(bool on)
{
    startDetached(_write(DataAndStorageSettingsStore::instance().update({.linkPreviewsEnabled = on})),
                  QStringLiteral("dataAndStorage.switch"));
}

QCoro::Task<> DataAndStorageViewModel::_write(QCoro::Task<> write)
{
    // This is not a coroutine itself: it hands the write on and returns the task made by
    // tellFailure, which the caller then starts detached.
    return tellFailure(std::move(write), this, [this](const QString &text) { Q_EMIT notice(text); });
}
