#pragma once

#include "platform/ShareSheet.h"
#include "remote/TextClipboard.h"
#include "ui/onboarding/FileDialogRequest.h"
#include "ui/settings/AccountActionRunner.h"

#include "ui/shell/AppShellViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>


// The account dialogs of the settings screen: the recovery secret with its copy and the shared
// recovery kit, the contact QR code, the guest invite PIN and the account's deletion. The invite
// and the deletion run through the screen's AccountActionRunner and the shell.
//
// Lives on the interface thread. The kit file holds the recovery secret in the clear: it is written
// readable by this user only and deleted as soon as its share ends, however it ends.
class AccountDialogsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AppShellViewModel *shell READ shell WRITE setShell NOTIFY changed)
    // The screen's runner of account actions; this object's own when none is given.
    Q_PROPERTY(AccountActionRunner *runner READ runner WRITE setRunner NOTIFY changed)
    // The login's recovery secret; empty when it has none.
    Q_PROPERTY(QString recoverySecret READ recoverySecret NOTIFY changed)
    Q_PROPERTY(QString uin READ uin NOTIFY changed)
    // What the contact QR code holds.
    Q_PROPERTY(QString contactCode READ contactCode NOTIFY changed)
    // The save dialog the kit share asks on this desktop.
    Q_PROPERTY(FileDialogRequest *fileDialog READ fileDialog CONSTANT)

public:
    explicit AccountDialogsViewModel(QObject *parent = nullptr);
    ~AccountDialogsViewModel() override;

    AppShellViewModel *shell() const { return _shell; }
    void setShell(AppShellViewModel *shell);
    AccountActionRunner *runner() const { return _runner; }
    void setRunner(AccountActionRunner *runner);
    QString recoverySecret() const;
    QString uin() const;
    QString contactCode() const { return QStringLiteral("talvo:contact:") + uin(); }
    FileDialogRequest *fileDialog() { return &_fileDialog; }

    void setClipboard(std::shared_ptr<TextClipboard> clipboard) { _clipboard = std::move(clipboard); }
    void setShareSheet(std::shared_ptr<ShareSheet> sheet) { _shareSheet = std::move(sheet); }

    // "Copy Secret to Clipboard", after the dialog closed.
    Q_INVOKABLE void copySecret();
    // "Share Recovery Kit", after the dialog closed.
    Q_INVOKABLE void shareRecoveryKit();
    // "Invite": a guest PIN through the runner; inviteReady follows when one was made.
    Q_INVOKABLE void createInvite();
    // Whether the typed text is the confirmation word of the active language, exactly.
    Q_INVOKABLE bool confirms(const QString &typed) const;
    // The confirmed deletion, through the runner.
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);
    void inviteReady(const QString &pin, const QString &expiresText);

private:
    QCoro::Task<> _shareRecoveryKit();
    QCoro::Task<> _createInvite();
    QCoro::Task<> _deleteAccount();

    QPointer<AppShellViewModel> _shell;
    AccountActionRunner _ownRunner;
    QPointer<AccountActionRunner> _runner;
    FileDialogRequest _fileDialog;
    std::shared_ptr<TextClipboard> _clipboard;
    std::shared_ptr<ShareSheet> _shareSheet;
};
