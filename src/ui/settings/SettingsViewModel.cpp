/*
 * Gathers what the Settings tab shows from the chat handle, the shell and the process-wide theme,
 * language and update holders, and passes their changes on as its own changed(). Setting a chat
 * subscribes to its profile changes and starts a lookup, whose result fills the header. Actions
 * that wait for a service run as detached coroutines, which check that this object still exists
 * before they touch it again.
 */
#include "ui/settings/SettingsViewModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "settings/CallDebugPreferencesStore.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/shell/AppNavigator.h"
#include "ui/theme/ThemeNotifier.h"
#include "update/AppUpdateStatusStore.h"

using namespace Qt::Literals::StringLiterals;

SettingsViewModel::SettingsViewModel(QObject *parent)
    : QObject(parent), _clipboard(std::make_shared<QtTextClipboard>())
{
    connect(&_runner, &AccountActionRunner::notice, this, &SettingsViewModel::notice);
    // These holders outlive the tab; with this object as the receiver, Qt drops the connections
    // when it is destroyed.
    connect(&ThemeNotifier::instance(), &ChangeNotifier::changed, this, &SettingsViewModel::changed);
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &SettingsViewModel::changed);
    connect(&AppUpdateStatusStore::instance().notifier(), &ChangeNotifier::changed, this, &SettingsViewModel::changed);
    startDetached(AppUpdateStatusStore::instance().refresh(), u"settings.updates"_s);
}

SettingsViewModel::~SettingsViewModel() = default;

void SettingsViewModel::setChat(ChatSessionHandle *chat)
{
    // Setting the same chat again neither subscribes twice nor starts another lookup.
    if (chat == _chat) {
        return;
    }
    _chat = chat;
    // Ends the former chat's subscription even when the new chat is null or has no service, so its
    // profile changes no longer start lookups here.
    _profileSubscription.cancel();
    if (chat && chat->chat()) {
        QPointer self(this);
        _profileSubscription = chat->chat()->onProfileChanged().listen([self] {
            if (self) {
                self->reloadProfile();
            }
        });
        reloadProfile();
    }
    Q_EMIT chatChanged();
    Q_EMIT changed();
}

void SettingsViewModel::setShell(AppShellViewModel *shell)
{
    // Without this the former shell would go on emitting changed() here, and setting a shell twice
    // would deliver each of its changes twice.
    if (_shell) {
        disconnect(_shell, nullptr, this, nullptr);
    }
    _shell = shell;
    if (shell) {
        // A new login (one an invite left, say) changes only which rows show.
        connect(shell, &AppShellViewModel::changed, this, &SettingsViewModel::changed);
    }
    Q_EMIT changed();
}

std::optional<AccountSession> SettingsViewModel::_session() const
{
    // The shell's login goes first, since it can be replaced while the chat handle stays; the
    // handle's session serves when there is no shell or the shell has no login.
    if (_shell) {
        if (auto session = _shell->session()) {
            return session;
        }
    }
    if (_chat) {
        return _chat->session();
    }
    return std::nullopt;
}

QString SettingsViewModel::uin() const
{
    if (_chat) {
        return _chat->uin();
    }
    const auto session = _session();
    return session ? session->uin : QString();
}

QString SettingsViewModel::headerText() const
{
    // _displayName is never an empty string, as _loadProfile() stores an empty name as none, so
    // the header cannot turn blank.
    if (_displayName) {
        return *_displayName;
    }
    return SettingsTexts::uinLabel(uin());
}

bool SettingsViewModel::recoverySecretShown() const
{
    const auto session = _session();
    return session && session->recoverySecret.has_value();
}

bool SettingsViewModel::inviteShown() const
{
    const auto session = _session();
    return session && session->registrationClosed;
}

bool SettingsViewModel::darkMode() const
{
    return ThemeNotifier::instance().value() == ThemeMode::dark;
}

QString SettingsViewModel::languageName() const
{
    return SettingsTexts::languageName(AppLocalizations::instance().localeName());
}

QString SettingsViewModel::versionText() const
{
    return SettingsTexts::versionFooter();
}

QString SettingsViewModel::updateLabel() const
{
    const AppUpdateStatus &status = AppUpdateStatusStore::instance().current();
    // result is read only once newerAvailable() has confirmed a newer build.
    return status.newerAvailable() ? status.result->versionLabel : QString();
}

void SettingsViewModel::copyUin()
{
    _clipboard->setText(SettingsTexts::uinLabel(uin()));
    Q_EMIT notice(SettingsTexts::uinCopied());
}

void SettingsViewModel::setDarkMode(bool dark)
{
    ThemeNotifier::instance().setValue(dark ? ThemeMode::dark : ThemeMode::light);
}

void SettingsViewModel::setLanguage(const QString &localeName)
{
    // Other names are ignored and the current language stays; the match is exact, so "EN" changes
    // nothing.
    if (localeName != u"en"_s && localeName != u"ru"_s) {
        return;
    }
    LocaleNotifier::instance().setValue(localeName);
}

void SettingsViewModel::reloadProfile()
{
    // The gate starts one loop at a time; a request made while a lookup runs is left for that
    // loop, which takes it up at finish().
    if (_profileGate.request()) {
        startDetached(_loadProfile(), u"settings.loadProfile"_s);
    }
}

QCoro::Task<> SettingsViewModel::_loadProfile()
{
    QPointer self(this);
    do {
        const QPointer<ChatSessionHandle> handle = _chat;
        if (!handle) {
            // In a do-while loop, continue goes to the condition, so finish() still runs and the
            // gate is released. Returning here would leave the gate running and block later
            // lookups.
            continue;
        }
        const std::shared_ptr<ChatService> chat = handle->chat();
        bool ok = false;
        const qint64 own = handle->uin().toLongLong(&ok);
        if (!chat || !ok) {
            continue;
        }
        std::optional<ContactInfo> info;
        try {
            info = co_await chat->lookupUser(own);
        } catch (...) {
            // The header keeps what it shows; the next change or opening tries again.
        }
        // The gate is a member, so once this object is gone the loop must end without calling
        // finish().
        if (!self) {
            co_return;
        }
        // A result for a chat replaced during the lookup is dropped, so one account's name does
        // not appear under another's UIN.
        if (info && _chat == handle) {
            _displayName = info->displayName.isEmpty() ? std::nullopt : std::optional(info->displayName);
            // A missing and an empty username are both stored as none.
            _username = info->username && !info->username->isEmpty() ? info->username : std::nullopt;
            Q_EMIT changed();
        }
    } while (_profileGate.finish());
}

void SettingsViewModel::openSavedMessages()
{
    startDetached(_openSavedMessages(), u"settings.savedMessages"_s);
}

QCoro::Task<> SettingsViewModel::_openSavedMessages()
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    if (!handle) {
        co_return;
    }
    const std::shared_ptr<ChatService> chat = handle->chat();
    if (!chat) {
        co_return;
    }
    try {
        const StartPmResult result = co_await chat->startSavedMessages();
        // The page receives the handle as a raw pointer, so the handle must still exist after the
        // wait.
        if (!self || !handle) {
            co_return;
        }
        AppNavigator::instance().open(u"DialogScreen"_s,
                                      {{u"chat"_s, QVariant::fromValue(handle.data())},
                                       {u"conversationId"_s, result.conversationId}});
    } catch (...) {
        if (self) {
            Q_EMIT notice(AccountActionRunner::describeError(std::current_exception()));
        }
    }
}

void SettingsViewModel::logOut()
{
    QPointer<AppShellViewModel> shell = _shell;
    if (!shell) {
        return;
    }
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine's frame, while captures would be gone with the temporary lambda at the first
    // suspension.
    startDetached([](AccountActionRunner *runner, QPointer<AppShellViewModel> shell) -> QCoro::Task<> {
        // Started outside the co_await expression, whose temporaries g++ 12 destroys twice.
        auto running = runner->run([shell]() -> QCoro::Task<> {
            if (shell) {
                co_await shell->logOutAsync();
            }
        });
        co_await std::move(running);
    }(&_runner, shell), u"settings.logOut"_s);
}

QCoro::Task<> SettingsViewModel::updateCallDebugPreferences(CallDebugPreferences::Changes changes)
{
    // Checked and set with no suspension between, so two calls in a row cannot both start a save.
    if (_debugSaving) {
        co_return;
    }
    QPointer self(this);
    _debugSaving = true;
    Q_EMIT changed();
    try {
        co_await CallDebugPreferencesStore::instance().update(changes);
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
    // Reached after success and failure alike, so the switches do not stay in the saving state.
    if (self) {
        _debugSaving = false;
        Q_EMIT changed();
    }
}
