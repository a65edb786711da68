#pragma once

#include "db/LocalContact.h"
#include "platform/Subscription.h"
#include "protocol/ContactMessages.h"
#include "protocol/DeviceMessages.h"
#include "settings/ContactCallPrivacy.h"
#include "ui/conversation/ReloadGate.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The privacy page: the own last-seen state, the linked devices' count and the call blocklist,
// where each contact's calls are allowed, blocked or hidden.
//
// Lives on the interface thread. Reloads run one at a time with one follow-up, so results apply in
// the order they were started. A change of the contacts rereads only the stored contacts; the
// devices and the own profile are asked of the server at opening, on refresh, on resume and after
// the linked devices page. One policy change at a time; results arriving after the page went are
// dropped.
class PrivacySettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY changed)
    // A load with the spinner runs.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // A policy change runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The last load's failure; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString lastSeenText READ lastSeenText NOTIFY changed)
    Q_PROPERTY(QString devicesText READ devicesText NOTIFY changed)
    Q_PROPERTY(QString blocklistText READ blocklistText NOTIFY changed)
    // The restricted contacts as rows: uin, name, label, avatarPath.
    Q_PROPERTY(QVariantList restrictedRows READ restrictedRows NOTIFY changed)

public:
    explicit PrivacySettingsViewModel(QObject *parent = nullptr);
    ~PrivacySettingsViewModel() override;

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    QString errorText() const { return _errorText; }
    QString lastSeenText() const;
    QString devicesText() const;
    QString blocklistText() const;
    QVariantList restrictedRows() const;
    // A reload runs or waits to.
    bool reloading() const { return _gate.running(); }
    const QList<LocalContact> &contacts() const { return _contacts; }
    QList<LocalContact> restricted() const;

    // Everything, from the server too.
    Q_INVOKABLE void load(bool showSpinner = true);
    // The add dialog's rows (uin, name, subtitle, avatarPath) for the typed query.
    Q_INVOKABLE QVariantList matchingRows(const QString &query) const;
    // False, with the notice, when there is no contact to add.
    Q_INVOKABLE bool canAddContact();
    Q_INVOKABLE int policyOf(const QString &uin) const;
    Q_INVOKABLE void setPolicy(const QString &uin, int policy);

    QCoro::Task<> setPolicyAsync(QString uin, ContactCallPrivacy policy);

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    enum class Scope { contacts, everything };
    void _request(Scope scope, bool showSpinner);
    QCoro::Task<> _reload();
    QVariantMap _row(const LocalContact &contact, const QString &subtitle) const;

    QPointer<ChatSessionHandle> _chat;
    Subscription _contactsSubscription;
    ReloadGate _gate;
    bool _everythingPending = false;
    QList<LocalContact> _contacts;
    QList<OwnDeviceInfo> _devices;
    std::optional<ContactInfo> _own;
    bool _loading = true;
    bool _busy = false;
    QString _errorText;
};
