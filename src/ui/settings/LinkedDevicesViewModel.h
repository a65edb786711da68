#pragma once

#include "ui/settings/OwnDevices.h"

#include "ui/shell/AppShellViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>


// The page that lists the devices signed in to the account, revokes any but this one, and approves
// the link code a new device shows.
//
// Lives on the interface thread. Loads are not serialised: the later one to finish wins. Results
// arriving after the page went are dropped.
class LinkedDevicesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The shell whose login lists, revokes and approves.
    Q_PROPERTY(AppShellViewModel *shell READ shell WRITE setShell NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The last load's failure; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The devices in server order, each a map of deviceId, name, platform (the system's name as
    // people write it), isCurrent and icon.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)

public:
    enum class DeviceIcon { Phone, Computer, Smartphone };
    Q_ENUM(DeviceIcon)

    explicit LinkedDevicesViewModel(QObject *parent = nullptr);
    ~LinkedDevicesViewModel() override;

    AppShellViewModel *shell() const { return _shell; }
    void setShell(AppShellViewModel *shell);
    bool loading() const { return _loading; }
    QString errorText() const { return _errorText; }
    QVariantList devices() const;

    void setOwnDevices(std::shared_ptr<OwnDevices> devices) { _devices = std::move(devices); }

    static DeviceIcon iconFor(const QString &platform);
    // "windows" as "Windows", "linux" as "Linux", ...; a text it does not know as it stands.
    static QString platformLabel(const QString &platform);

    // How often, and how many times at most, the list is read again after an approval until the
    // new device shows: it signs in only at its next look for the approval, seconds later.
    static constexpr std::chrono::milliseconds approvalReloadInterval{2000};
    static constexpr int approvalReloads = 15;

    Q_INVOKABLE void load();
    // After the user confirmed the revocation.
    Q_INVOKABLE void revoke(const QString &deviceId);
    // The approve dialog's answer; a blank one sends nothing.
    Q_INVOKABLE void approve(const QString &typedCode);
    // What the link code field keeps of typed text: digits, blanks and hyphens.
    Q_INVOKABLE static QString keepCodeCharacters(const QString &typed);

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    // A quiet load keeps what is shown until the list comes, and a failure changes nothing.
    QCoro::Task<> _load(bool quiet = false);
    QCoro::Task<> _revoke(QString deviceId);
    QCoro::Task<> _approve(QString code);
    // Waits for a change of the list on the server, tells it and loads the list again; a failure
    // is told instead. Whether the change went through (and the page is still there).
    QCoro::Task<bool> _changeThenReload(QCoro::Task<> change, QString doneText);

    QPointer<AppShellViewModel> _shell;
    std::shared_ptr<OwnDevices> _devices;
    std::optional<QList<OwnDeviceInfo>> _list;
    bool _loading = true;
    QString _errorText;
};
