#pragma once

#include "protocol/TalvoProtocolException.h"
#include "ui/shell/AppWindowArguments.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

// A remote desktop viewer window's own account life: it signs in with the saved login, opens the
// profile's database, builds a chat service of its own, asks the host named by the window
// arguments for its screen and then shows the viewer. Closing the window hangs up, disposes the
// service and closes the database before the window may go.
//
// The main window of the profile runs in another process with the same saved login and database:
// this window never deletes or moves that data, and a session the server ends only ends this
// window's service (the main window's own account life deals with the rest).
//
// Every start-up run carries a generation; after each wait a run that "Retry", the shutdown or
// disposal overtook releases what it opened and stops. Interface thread only.
class RemoteDesktopWindowShellViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum class View { Empty, Loading, Failed, Ready };
    Q_ENUM(View)

private:
    // The window arguments as the start-up hands them to the home view (their JSON keys).
    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(QString peerName READ peerName NOTIFY argumentsChanged)
    Q_PROPERTY(View view READ view NOTIFY changed)
    // The failure view's text, when it is the failure's own; see serverUnavailable.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The failure was the server not answering: the view shows its own fixed text.
    Q_PROPERTY(bool serverUnavailable READ serverUnavailable NOTIFY changed)
    // The window's chat service once the viewer shows, else null.
    Q_PROPERTY(ChatSessionHandle *chat READ chat NOTIFY changed)

public:
    // How long an exit waits at most for a start-up overtaken after it placed its request to hang
    // it up: the request settles by itself well within this (the server answers or the connection
    // gives up, a reconnect and a second try included), and until it does the host rings.
    static constexpr std::chrono::milliseconds staleHangUpWait{60000};

    explicit RemoteDesktopWindowShellViewModel(QObject *parent = nullptr);
    // Without an exit request: the service is disposed and the database closed, without hanging up.
    ~RemoteDesktopWindowShellViewModel() override;

    QVariantMap arguments() const;
    void setArguments(const QVariantMap &arguments);
    void setViewerArguments(RemoteDesktopViewerWindowArguments arguments);
    const RemoteDesktopViewerWindowArguments &viewerArguments() const { return _arguments; }
    QString peerName() const { return _arguments.peerName; }
    View view() const;
    QString errorText() const;
    bool serverUnavailable() const;
    ChatSessionHandle *chat() const { return _chat; }

    // The first start-up run, when the window first shows; once.
    Q_INVOKABLE void start();
    // "Retry" of the failure view.
    Q_INVOKABLE void retry();
    // The window asks whether it may close. The first time the answer is no and the shutdown with
    // hang-up starts; exitAllowed follows once it has finished, and from then on the answer is yes.
    Q_INVOKABLE bool requestExit();
    // The shutdown; every caller shares the first run, whose hang-up choice holds.
    QCoro::Task<> shutdown(bool hangUp);

Q_SIGNALS:
    void argumentsChanged();
    void changed();
    void exitAllowed();

private:
    struct State;

    void _startRun();
    static QCoro::Task<> _bootstrap(QPointer<RemoteDesktopWindowShellViewModel> self, std::shared_ptr<State> state,
                                    RemoteDesktopViewerWindowArguments arguments);
    // The server ended the session: this window's service goes, the profile's data stays.
    static QCoro::Task<> _endedByServer(QPointer<RemoteDesktopWindowShellViewModel> self, std::weak_ptr<State> state,
                                        std::optional<TalvoProtocolException> error);
    static QCoro::Task<> _shutdownWindowState(std::shared_ptr<State> state, bool hangUp);
    void _showFailure(const std::exception_ptr &error);
    void _showSessionEnded(const QString &message);
    void _setChat(std::shared_ptr<ChatService> chat, const AccountSession &session);

    RemoteDesktopViewerWindowArguments _arguments;
    std::shared_ptr<State> _state;
    bool _started = false;
    bool _loading = true;
    bool _exitAllowed = false;
    bool _serverUnavailable = false;
    std::optional<QString> _error;
    QPointer<ChatSessionHandle> _chat;
};
