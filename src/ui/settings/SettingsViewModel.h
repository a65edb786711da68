#pragma once

#include "platform/Subscription.h"
#include "remote/TextClipboard.h"
#include "settings/CallDebugPreferences.h"
#include "ui/conversation/ReloadGate.h"
#include "ui/settings/AccountActionRunner.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The Settings tab: the own profile header (name, username, UIN), the rows that depend on
// the login (recovery secret, invite), the theme and language of this run, Saved Messages, and
// the account actions, which run one at a time through the tab's AccountActionRunner. It also
// owns the saving of the call debug switches, one save at a time.
//
// Lives on the interface thread. Profile lookups run one at a time with one follow-up; results
// arriving after the tab went are dropped. A failed or empty lookup keeps what is shown.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The signed-in account's chat service; a new one is subscribed to and looked up again.
    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY chatChanged)
    // The shell that holds the login and runs the account actions.
    Q_PROPERTY(AppShellViewModel *shell READ shell WRITE setShell NOTIFY changed)
    Q_PROPERTY(AccountActionRunner *runner READ runner CONSTANT)
    Q_PROPERTY(QString uin READ uin NOTIFY changed)
    // The display name once a lookup found one, else "UIN " and the UIN.
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    // Without "@"; empty when none is known.
    Q_PROPERTY(QString username READ username NOTIFY changed)
    // From the last lookup; empty when none is known.
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    // The login carries a recovery secret, even an empty one.
    Q_PROPERTY(bool recoverySecretShown READ recoverySecretShown NOTIFY changed)
    // The server takes new accounts by invitation only.
    Q_PROPERTY(bool inviteShown READ inviteShown NOTIFY changed)
    // A call debug switch is being saved.
    Q_PROPERTY(bool debugSaving READ debugSaving NOTIFY changed)
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY changed)
    // The language the texts are shown in: "English" or "Русский".
    Q_PROPERTY(QString languageName READ languageName NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // The version label of a newer build the last update check found; empty otherwise.
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY changed)

public:
    explicit SettingsViewModel(QObject *parent = nullptr);
    ~SettingsViewModel() override;

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    AppShellViewModel *shell() const { return _shell; }
    void setShell(AppShellViewModel *shell);
    AccountActionRunner *runner() { return &_runner; }
    QString uin() const;
    QString headerText() const;
    QString username() const { return _username.value_or(QString()); }
    QString displayName() const { return _displayName.value_or(QString()); }
    bool recoverySecretShown() const;
    bool inviteShown() const;
    bool debugSaving() const { return _debugSaving; }
    bool darkMode() const;
    QString languageName() const;
    QString versionText() const;
    QString updateLabel() const;
    // A profile lookup runs (or waits to).
    bool profileLoading() const { return _profileGate.running(); }

    void setClipboard(std::shared_ptr<TextClipboard> clipboard) { _clipboard = std::move(clipboard); }

    Q_INVOKABLE void copyUin();
    // Opens the conversation with oneself as a "DialogScreen" page.
    Q_INVOKABLE void openSavedMessages();
    Q_INVOKABLE void logOut();
    // Dark or light; never the system's mode.
    Q_INVOKABLE void setDarkMode(bool dark);
    // "en" or "ru", kept until the program ends.
    Q_INVOKABLE void setLanguage(const QString &localeName);
    Q_INVOKABLE void reloadProfile();

    // Saves the given call debug switches unless a save runs (then the change is dropped); a
    // failure is told in a notice, the new value staying current.
    QCoro::Task<> updateCallDebugPreferences(CallDebugPreferences::Changes changes);

Q_SIGNALS:
    void changed();
    void chatChanged();
    void notice(const QString &text);

private:
    QCoro::Task<> _loadProfile();
    QCoro::Task<> _openSavedMessages();
    std::optional<AccountSession> _session() const;

    QPointer<ChatSessionHandle> _chat;
    QPointer<AppShellViewModel> _shell;
    AccountActionRunner _runner;
    std::shared_ptr<TextClipboard> _clipboard;
    Subscription _profileSubscription;
    ReloadGate _profileGate;
    std::optional<QString> _displayName;
    std::optional<QString> _username;
    bool _debugSaving = false;
};
