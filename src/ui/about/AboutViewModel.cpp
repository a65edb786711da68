/*
 * Drives the about page by laying its own download state over the update status shared through
 * AppUpdateStatusStore. download() fetches an installer and keeps its path in _verified; while
 * that is set, confirming() is true and no new download starts, until install() launches the file
 * or later() deletes it. State changes are announced through the single signal changed, upon which
 * the page reads its texts again.
 */
#include "ui/about/AboutViewModel.h"

#include "platform/AsyncTask.h"
#include "platform/InstallerLauncher.h"
#include "platform/TalvoError.h"
#include "ui/about/AboutTexts.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/ShellDependencies.h"
#include "update/AppUpdateStatusStore.h"

#include <QFile>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

AboutViewModel::AboutViewModel(QObject *parent) : QObject(parent)
{
    connect(&AppUpdateStatusStore::instance().notifier(), &ChangeNotifier::changed, this, &AboutViewModel::changed);
    // Texts are translated when read, so a language change only needs the bindings to read them
    // again.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &AboutViewModel::changed);
}

AboutViewModel::~AboutViewModel()
{
    // Deletes an installer still waiting for an answer. One taken by install() is no longer in
    // _verified and stays on disk.
    _discardVerified();
}

void AboutViewModel::setShell(AppShellViewModel *shell)
{
    _shell = shell;
    Q_EMIT changed();
}

QString AboutViewModel::versionText() const { return AppUpdateFeed::currentLabel(); }
QString AboutViewModel::channelText() const { return AppUpdateFeed::currentChannel(); }
QString AboutViewModel::protocolText() const { return AppUpdateFeed::currentProtocol(); }

bool AboutViewModel::checking() const
{
    return AppUpdateStatusStore::instance().current().isChecking;
}

QString AboutViewModel::statusText() const
{
    const AppUpdateStatus &status = AppUpdateStatusStore::instance().current();
    // The order sets the priority: a running download hides a check, and either hides an error. A
    // download error then hides the last result until the next download starts.
    if (_downloading) {
        return AboutTexts::downloading();
    }
    if (status.isChecking) {
        return AboutTexts::checking();
    }
    if (_downloadError || status.hasError) {
        return AboutTexts::feedUnavailable();
    }
    if (!status.result) {
        return AboutTexts::checkPrompt();
    }
    if (!status.result->isNewer) {
        return AboutTexts::upToDate();
    }
    return AboutTexts::updateAvailable(status.result->versionLabel);
}

bool AboutViewModel::downloadOffered() const
{
    // An earlier download error does not matter here, so the user can try again.
    return AppUpdateStatusStore::instance().current().newerAvailable() && !_downloading && !confirming();
}

QString AboutViewModel::percentText() const
{
    // Rounds to the nearest whole percent: 0.256 gives 25.6 and shows as 26%.
    return QString::number(std::lround(_progress * 100)) + u'%';
}

QString AboutViewModel::resultText() const
{
    const auto &result = AppUpdateStatusStore::instance().current().result;
    return result ? AboutTexts::versionLine(result->versionLabel, result->releaseChannel) : QString();
}

QString AboutViewModel::confirmText() const
{
    return confirming() ? AboutTexts::installPrompt(_verifiedLabel) : QString();
}

void AboutViewModel::refresh(bool force)
{
    startDetached(AppUpdateStatusStore::instance().refresh(force), u"about.refresh"_s);
}

void AboutViewModel::download()
{
    startDetached(downloadAsync(), u"about.download"_s);
}

QCoro::Task<> AboutViewModel::downloadAsync()
{
    // A copy, because a refresh may replace the store's result while the download is suspended.
    const auto result = AppUpdateStatusStore::instance().current().result;
    if (!result || _downloading || confirming()) {
        co_return;
    }
    // The page can be destroyed during the download, so after the await no member may be touched
    // until this pointer has been checked.
    QPointer self(this);
    // Set before the first suspension, so a second call meanwhile returns at the guard above.
    _downloading = true;
    _progress = 0;
    _downloadError.reset();
    Q_EMIT changed();
    const auto service = AppUpdateStatusStore::instance().service();
    QString installer;
    QString failure;
    try {
        // A temporary inside a co_await expression can be destroyed twice by this compiler: locals.
        const AppUpdateService::Progress progress = [self](double fraction) {
            if (self) {
                self->_progress = fraction;
                Q_EMIT self->changed();
            }
        };
        const AppUpdateCheckResult offered = *result;
        installer = co_await service->downloadInstaller(offered, progress);
    } catch (...) {
        failure = _text(std::current_exception());
    }
    if (!self) {
        // The page went: nothing is started, and nothing unstarted is kept.
        if (!installer.isEmpty()) {
            QFile::remove(installer);
        }
        co_return;
    }
    if (!failure.isEmpty()) {
        // The user is shown the general text, while the exact reason stays readable through
        // downloadError().
        _failed(failure, AboutTexts::feedUnavailable());
        co_return;
    }
    _downloading = false;
    if (!InstallerLauncher::instance().isSupported()) {
        QFile::remove(installer);
        try {
            InstallerLauncher::instance().launch(installer);
        } catch (...) {
            const QString refusal = _text(std::current_exception());
            _failed(refusal, refusal);
        }
        co_return;
    }
    _verified = installer;
    // Kept separately so that the question still names the downloaded build if a later check
    // changes the shared result.
    _verifiedLabel = result->versionLabel;
    Q_EMIT changed();
}

void AboutViewModel::install()
{
    startDetached(installAsync(), u"about.install"_s);
}

QCoro::Task<> AboutViewModel::installAsync()
{
    if (!confirming()) {
        co_return;
    }
    // Taking the path out first makes a second install() return early and stops later() or the
    // destructor from deleting a file that is being launched.
    const QString installer = std::exchange(_verified, QString());
    Q_EMIT changed();
    try {
        InstallerLauncher::instance().launch(installer);
    } catch (...) {
        // The path has already left _verified, so nothing else would delete the file after a
        // failed launch.
        QFile::remove(installer);
        const QString refusal = _text(std::current_exception());
        _failed(refusal, refusal);
        co_return;
    }
    if (QPointer<AppShellViewModel> shell = _shell) {
        // No member is used after this await, so the page may go away during the shutdown.
        co_await shell->shutDownAsync(0);
    } else {
        ShellDependencies::current().exitProgram(0);
    }
}

void AboutViewModel::later()
{
    _discardVerified();
    Q_EMIT changed();
}

void AboutViewModel::_discardVerified()
{
    if (!_verified.isEmpty()) {
        // Clears the path as it deletes the file, so a repeated call does nothing.
        QFile::remove(std::exchange(_verified, QString()));
    }
}

QString AboutViewModel::_text(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TalvoError &failure) {
        return failure.message();
    } catch (...) {
        return describeException(error);
    }
}

void AboutViewModel::_failed(const QString &failure, const QString &notice)
{
    _downloading = false;
    _downloadError = failure;
    Q_EMIT changed();
    // The parameter has the same name as the signal, so this-> is needed to reach the signal.
    Q_EMIT this->notice(notice);
}
