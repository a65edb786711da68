/*
 * Holds the contacts, devices and own entry last loaded and derives the page's rows and texts from
 * them on request, while call policies are read from the chat service each time. Loads go through
 * _request(), which notes the scope in _everythingPending and asks _gate whether a new _reload()
 * may start; a running one repeats for as long as _gate.finish() says so. Contact changes and a
 * saved policy ask for contacts only, load() for everything. Results are stored only when a whole
 * pass succeeded for the handle still in use.
 */
#include "ui/settings/PrivacySettingsViewModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/settings/AccountActionRunner.h"
#include "ui/settings/PrivacyRows.h"
#include "ui/settings/SettingsTexts.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

PrivacySettingsViewModel::PrivacySettingsViewModel(QObject *parent) : QObject(parent)
{
    // Texts are built in the current language when read, so a language change only has to announce
    // changed.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &PrivacySettingsViewModel::changed);
}

PrivacySettingsViewModel::~PrivacySettingsViewModel() = default;

void PrivacySettingsViewModel::setChat(ChatSessionHandle *chat)
{
    // Setting the same handle again must not drop and renew the subscription.
    if (chat == _chat) {
        return;
    }
    _chat = chat;
    _contactsSubscription.cancel();
    if (chat && chat->chat()) {
        QPointer self(this);
        _contactsSubscription = chat->chat()->onContactsChanged().listen([self] {
            if (self) {
                self->_request(Scope::contacts, false);
            }
        });
    }
    Q_EMIT changed();
}

QString PrivacySettingsViewModel::lastSeenText() const
{
    return PrivacyRows::lastSeenSummary(_own, QLocale(AppLocalizations::instance().localeName()));
}

QString PrivacySettingsViewModel::devicesText() const
{
    return PrivacyRows::devicesSummary(_devices.size());
}

QString PrivacySettingsViewModel::blocklistText() const
{
    return PrivacyRows::blocklistSummary(restricted().size());
}

QList<LocalContact> PrivacySettingsViewModel::restricted() const
{
    return PrivacyRows::restricted(_contacts, [this](const QString &uin) { return ContactCallPrivacy(policyOf(uin)); });
}

QVariantMap PrivacySettingsViewModel::_row(const LocalContact &contact, const QString &subtitle) const
{
    std::optional<QString> avatar;
    if (_chat && _chat->chat()) {
        avatar = _chat->chat()->avatarPathForUin(contact.uin());
    }
    return {{u"uin"_s, contact.uin()},
            {u"name"_s, contact.displayName()},
            {u"subtitle"_s, subtitle},
            {u"avatarPath"_s, avatar.value_or(QString())}};
}

QVariantList PrivacySettingsViewModel::restrictedRows() const
{
    QVariantList rows;
    for (const LocalContact &contact : restricted()) {
        rows.append(_row(contact, SettingsTexts::policyRowLabel(ContactCallPrivacy(policyOf(contact.uin())))));
    }
    return rows;
}

QVariantList PrivacySettingsViewModel::matchingRows(const QString &query) const
{
    QVariantList rows;
    for (const LocalContact &contact : PrivacyRows::matching(_contacts, query)) {
        rows.append(_row(contact, SettingsTexts::uinLabel(contact.uin())));
    }
    return rows;
}

bool PrivacySettingsViewModel::canAddContact()
{
    if (_contacts.isEmpty()) {
        Q_EMIT notice(SettingsTexts::noContactsYet());
        return false;
    }
    return true;
}

int PrivacySettingsViewModel::policyOf(const QString &uin) const
{
    if (_chat && _chat->chat()) {
        return int(_chat->chat()->contactCallPrivacyForUin(uin));
    }
    // Without a service no contact counts as restricted, so the block list is empty.
    return int(ContactCallPrivacy::allow);
}

void PrivacySettingsViewModel::load(bool showSpinner)
{
    _request(Scope::everything, showSpinner);
}

void PrivacySettingsViewModel::_request(Scope scope, bool showSpinner)
{
    if (showSpinner) {
        _loading = true;
    }
    _errorText.clear();
    // The scope only widens while waiting: load() followed by a contacts change still leaves
    // everything pending, where a plain assignment would lose the devices and the own entry.
    _everythingPending = _everythingPending || scope == Scope::everything;
    Q_EMIT changed();
    if (_gate.request()) {
        startDetached(_reload(), u"settings.privacy.load"_s);
    }
}

QCoro::Task<> PrivacySettingsViewModel::_reload()
{
    QPointer self(this);
    do {
        // Taken and cleared before the first wait, so a request that comes in during this pass
        // marks the next one.
        const bool everything = std::exchange(_everythingPending, false);
        // Remembered to tell after the waits whether setChat() has changed the handle; answers
        // fetched through the former one must not be stored.
        const QPointer<ChatSessionHandle> handle = _chat;
        std::shared_ptr<ChatService> chat = handle ? handle->chat() : nullptr;
        std::exception_ptr failure;
        if (chat) {
            // Eager tasks: the three requests run side by side; each is awaited so none is left behind.
            auto contactsTask = chat->getContacts();
            std::optional<QCoro::Task<QList<OwnDeviceInfo>>> devicesTask;
            std::optional<QCoro::Task<std::optional<ContactInfo>>> ownTask;
            if (everything) {
                devicesTask.emplace(chat->listMyDevices());
                bool ok = false;
                const qint64 uin = handle->uin().toLongLong(&ok);
                // A uin that is not a number starts no lookup; own then stays empty and the page
                // says "last seen recently".
                if (ok) {
                    ownTask.emplace(chat->lookupUser(uin));
                }
            }
            QList<LocalContact> contacts;
            QList<OwnDeviceInfo> devices;
            std::optional<ContactInfo> own;
            try {
                contacts = co_await std::move(contactsTask);
            } catch (...) {
                failure = std::current_exception();
            }
            if (devicesTask) {
                try {
                    devices = co_await std::move(*devicesTask);
                } catch (...) {
                    // The first failure is the one shown; the tasks after it are still awaited.
                    failure = failure ? failure : std::current_exception();
                }
            }
            if (ownTask) {
                try {
                    own = co_await std::move(*ownTask);
                } catch (...) {
                    failure = failure ? failure : std::current_exception();
                }
            }
            // Gives up the shared hold as soon as the requests are done, before the page is looked
            // at.
            chat.reset();
            if (!self) {
                co_return;
            }
            if (failure) {
                // One failed request discards the whole pass: the former rows stay beside the
                // error text.
                _errorText = AccountActionRunner::describeError(failure);
            } else if (_chat == handle) {
                _contacts = PrivacyRows::listed(std::move(contacts));
                if (everything) {
                    _devices = std::move(devices);
                    _own = std::move(own);
                }
            }
        }
        // With another request waiting the spinner stays on, since a further pass follows.
        if (!_gate.pending()) {
            _loading = false;
        }
        Q_EMIT changed();
    } while (_gate.finish());
}

void PrivacySettingsViewModel::setPolicy(const QString &uin, int policy)
{
    // The bounds rely on allow being the lowest and invisible the highest value; an int outside
    // them is dropped before the cast.
    if (policy < int(ContactCallPrivacy::allow) || policy > int(ContactCallPrivacy::invisible)) {
        return;
    }
    startDetached(setPolicyAsync(uin, ContactCallPrivacy(policy)), u"settings.privacy.policy"_s);
}

QCoro::Task<> PrivacySettingsViewModel::setPolicyAsync(QString uin, ContactCallPrivacy policy)
{
    const QPointer<ChatSessionHandle> handle = _chat;
    // A second change during a running one is ignored, not queued.
    if (_busy || !handle || !handle->chat()) {
        co_return;
    }
    QPointer self(this);
    _busy = true;
    Q_EMIT changed();
    try {
        std::shared_ptr<ChatService> chat = handle->chat();
        co_await chat->setContactCallPrivacy(std::move(uin), policy);
        chat.reset();
        if (self) {
            Q_EMIT notice(SettingsTexts::policySetNotice(policy));
            _request(Scope::contacts, false);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(AccountActionRunner::describeError(std::current_exception()));
        }
    }
    // Success and failure meet here, so _busy does not stay set after a failed change.
    if (self) {
        _busy = false;
        Q_EMIT changed();
    }
}
