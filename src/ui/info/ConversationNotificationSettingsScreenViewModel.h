#pragma once

#include "settings/ConversationNotificationOverride.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one-line summary of a conversation's own notification switches, shown by the info pages.
namespace ConversationNotificationSettingsScreen {

QString summaryFor(const ConversationNotificationOverride &settings);

} // namespace ConversationNotificationSettingsScreen

// One conversation's notification switches as the store holds them now. Keeps nothing of its own:
// every store change redraws, every switch is written through the store at once.
class ConversationNotificationSettingsScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The conversation whose switches are shown; set once by the page.
    Q_PROPERTY(qint64 conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // Notifications are on: the opposite of muted.
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY changed)
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY changed)
    Q_PROPERTY(bool vibrationEnabled READ vibrationEnabled NOTIFY changed)
    Q_PROPERTY(bool popupEnabled READ popupEnabled NOTIFY changed)
    // Sound, vibration and pop-up can be changed only while not muted.
    Q_PROPERTY(bool partsEditable READ notificationsEnabled NOTIFY changed)
    // The settings differ from the defaults.
    Q_PROPERTY(bool resettable READ resettable NOTIFY changed)

public:
    explicit ConversationNotificationSettingsScreenViewModel(QObject *parent = nullptr);

    qint64 conversationId() const { return _conversationId; }
    void setConversationId(qint64 conversationId);
    QString summary() const;
    bool notificationsEnabled() const { return !_current().muted; }
    bool soundEnabled() const { return _current().soundEnabled; }
    bool vibrationEnabled() const { return _current().vibrationEnabled; }
    bool popupEnabled() const { return _current().popupEnabled; }
    bool resettable() const;

    Q_INVOKABLE void setNotificationsEnabled(bool on);
    Q_INVOKABLE void setSoundEnabled(bool on);
    Q_INVOKABLE void setVibrationEnabled(bool on);
    Q_INVOKABLE void setPopupEnabled(bool on);
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    ConversationNotificationOverride _current() const;
    void _update(const ConversationNotificationOverride::Changes &changes);
    void _write(QCoro::Task<> write);

    qint64 _conversationId = 0;
};
