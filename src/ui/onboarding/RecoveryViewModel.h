#pragma once

#include "account/RecoveryKitService.h"
#include "protocol/TalvoServerConfig.h"
#include "ui/onboarding/FileDialogRequest.h"
#include "ui/onboarding/OnboardingSupport.h"
#include "ui/shell/AppShellViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>


// The page that brings an account back on a device without a login, from its UIN and recovery
// secret, typed or read from a recovery kit file. The recovered login goes to the shell with its
// open connection and the page asks to close. An imported kit also names the server the recovery
// goes to.
//
// Lives on the interface thread; one recovery runs at a time. A result arriving after the page went
// is dropped and its connection closed without a goodbye.
class RecoveryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The shell that takes the recovered login over.
    Q_PROPERTY(AppShellViewModel *shell READ shell WRITE setShell NOTIFY changed)
    Q_PROPERTY(QString uin READ uin WRITE setUin NOTIFY changed)
    Q_PROPERTY(QString recoverySecret READ recoverySecret WRITE setRecoverySecret NOTIFY changed)
    // A recovery is in flight.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // A kit is being picked and read.
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Where the recovery goes, as "host:port".
    Q_PROPERTY(QString serverText READ serverText NOTIFY changed)
    // The page's file dialog, asked for the kit file.
    Q_PROPERTY(FileDialogRequest *fileDialog READ fileDialog CONSTANT)

public:
    explicit RecoveryViewModel(QObject *parent = nullptr);
    ~RecoveryViewModel() override;

    AppShellViewModel *shell() const { return _shell; }
    void setShell(AppShellViewModel *shell);
    QString uin() const { return _uin; }
    void setUin(const QString &uin);
    QString recoverySecret() const { return _recoverySecret; }
    void setRecoverySecret(const QString &secret);
    bool busy() const { return _busy; }
    bool importing() const { return _importing; }
    QString errorText() const { return _errorText; }
    TalvoServerConfig server() const { return _server; }
    QString serverText() const;
    FileDialogRequest *fileDialog() { return &_fileDialog; }

    void setSessionReady(Onboarding::SessionReady ready) { _sessionReady = std::move(ready); }
    // The file dialog the kit import uses; the page's own dialog when none is given.
    void setFilePicker(RecoveryKitService::FilePicker picker) { _filePicker = std::move(picker); }

    // The UIN as the field holds it, when it is a decimal number from 1 to the largest signed
    // 64-bit integer (blanks around and leading zeros allowed).
    static std::optional<qint64> parseUin(const QString &typed);

    // "Restore Account", and Enter in either field.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void importKit();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);
    void closeRequested();

private:
    QCoro::Task<> _recover(qint64 uin, QString secret);
    QCoro::Task<> _importKit();

    QPointer<AppShellViewModel> _shell;
    Onboarding::SessionReady _sessionReady;
    RecoveryKitService::FilePicker _filePicker;
    FileDialogRequest _fileDialog;
    QString _uin;
    QString _recoverySecret;
    TalvoServerConfig _server;
    bool _busy = false;
    bool _importing = false;
    bool _closed = false;
    QString _errorText;
};
