#pragma once

#include "platform/ChangeNotifier.h"
#include "ui/shell/AppShellViewModel.h"
#include "update/AppUpdateStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The about screen: this build's identity, the shared update state and the update actions. An
// installer is started only after its digest matched and the user confirmed; the shell then shuts
// down and the program ends with 0. Nothing is started for a page closed meanwhile, and a
// downloaded installer that is not started is deleted.
//
// Lives on the interface thread; one download at a time.
class AboutViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The shell that shuts down once an installer was started.
    Q_PROPERTY(AppShellViewModel *shell READ shell WRITE setShell NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString channelText READ channelText CONSTANT)
    Q_PROPERTY(QString protocolText READ protocolText CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    // "Download Update" is offered: a newer build and no download running.
    Q_PROPERTY(bool downloadOffered READ downloadOffered NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    // "Version: <label> - <channel>" of the last result; empty without one.
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    // A verified installer waits for the user's answer.
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)

public:
    explicit AboutViewModel(QObject *parent = nullptr);
    ~AboutViewModel() override;

    AppShellViewModel *shell() const { return _shell; }
    void setShell(AppShellViewModel *shell);
    QString versionText() const;
    QString channelText() const;
    QString protocolText() const;
    QString statusText() const;
    bool checking() const;
    bool downloading() const { return _downloading; }
    bool downloadOffered() const;
    double progress() const { return _progress; }
    QString percentText() const;
    QString resultText() const;
    bool confirming() const { return !_verified.isEmpty(); }
    QString confirmText() const;
    std::optional<QString> downloadError() const { return _downloadError; }

    // The page shows: a check unless one ran lately.
    Q_INVOKABLE void refresh(bool force = false);
    Q_INVOKABLE void download();
    // The user's answer to the install question.
    Q_INVOKABLE void install();
    Q_INVOKABLE void later();

    QCoro::Task<> downloadAsync();
    QCoro::Task<> installAsync();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    void _failed(const QString &failure, const QString &notice);
    // A failure's own text, without the kind describeException puts before it.
    static QString _text(const std::exception_ptr &error);
    void _discardVerified();

    QPointer<AppShellViewModel> _shell;
    bool _downloading = false;
    double _progress = 0;
    std::optional<QString> _downloadError;
    // The verified installer waiting for an answer.
    QString _verified;
    QString _verifiedLabel;
};
