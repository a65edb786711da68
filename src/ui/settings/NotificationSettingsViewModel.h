#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The notifications page: the account-wide notification switches as the store holds them now
// (also when changed elsewhere), each written at once. A failed write is told in a notice: the
// switch keeps its new position for this run but the file still has the old one.
class NotificationSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Each switch's position by its name: directMessagesEnabled, groupMessagesEnabled,
    // channelMessagesEnabled, outgoingSoundEnabled, incomingSoundEnabled, incomingVibrationEnabled,
    // incomingPopupEnabled, callSoundEnabled, badgeCountPersonal, badgeCountGroups, badgeCountChannels.
    Q_PROPERTY(QVariantMap switches READ switches NOTIFY changed)

public:
    explicit NotificationSettingsViewModel(QObject *parent = nullptr);

    QVariantMap switches() const;

    // An unknown name changes nothing.
    Q_INVOKABLE void setSwitch(const QString &name, bool on);
    // Every switch on.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    QCoro::Task<> _write(QCoro::Task<> write);
};
