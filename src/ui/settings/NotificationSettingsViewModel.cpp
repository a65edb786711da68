/*
 * One table ties each switch's name to its field in the preferences and in a change, so reading
 * and writing go through the same entries. switches() walks it to fill the map for QML,
 * setSwitch() searches it for a name, and the store's notifier is passed on as changed. Writes run
 * detached, with failures turned into notices.
 */
#include "ui/settings/NotificationSettingsViewModel.h"

#include "platform/AsyncTask.h"
#include "settings/NotificationPreferencesStore.h"
#include "ui/settings/FailureNotice.h"

#include <QPointer>

#include <array>

namespace {

using Changes = NotificationPreferences::Changes;

// Holds member pointers instead of values, so the constant table serves any preferences object.
struct Switch
{
    const char *name;
    bool NotificationPreferences::*value;
    std::optional<bool> Changes::*change;
};

// One field name yields the text and both pointers, so the three cannot disagree.
#define TALVO_SWITCH(field) Switch{#field, &NotificationPreferences::field, &Changes::field}
constexpr std::array switchTable{
    TALVO_SWITCH(directMessagesEnabled), TALVO_SWITCH(groupMessagesEnabled), TALVO_SWITCH(channelMessagesEnabled),
    TALVO_SWITCH(outgoingSoundEnabled),  TALVO_SWITCH(incomingSoundEnabled), TALVO_SWITCH(incomingVibrationEnabled),
    TALVO_SWITCH(incomingPopupEnabled),  TALVO_SWITCH(callSoundEnabled),     TALVO_SWITCH(badgeCountPersonal),
    TALVO_SWITCH(badgeCountGroups),      TALVO_SWITCH(badgeCountChannels),
};
#undef TALVO_SWITCH

} // namespace

NotificationSettingsViewModel::NotificationSettingsViewModel(QObject *parent) : QObject(parent)
{
    connect(&NotificationPreferencesStore::instance().notifier(), &ChangeNotifier::changed, this,
            &NotificationSettingsViewModel::changed);
}

QVariantMap NotificationSettingsViewModel::switches() const
{
    const NotificationPreferences &current = NotificationPreferencesStore::instance().current();
    QVariantMap positions;
    for (const Switch &entry : switchTable) {
        positions.insert(QString::fromLatin1(entry.name), current.*entry.value);
    }
    return positions;
}

void NotificationSettingsViewModel::setSwitch(const QString &name, bool on)
{
    for (const Switch &entry : switchTable) {
        if (name == QLatin1String(entry.name)) {
            Changes changes;
            // Only this optional gets a value: for "badgeCountGroups" and false, the change holds
            // badgeCountGroups = false and names no other switch.
            changes.*entry.change = on;
            startDetached(_write(NotificationPreferencesStore::instance().update(changes)),
                          QStringLiteral("settings.notifications"));
            return;
        }
    }
}

void NotificationSettingsViewModel::reset()
{
    startDetached(_write(NotificationPreferencesStore::instance().reset()), QStringLiteral("settings.notifications"));
}

QCoro::Task<> NotificationSettingsViewModel::_write(QCoro::Task<> write)
{
    // The lambda's bare this is covered by passing this as the page too: the lambda runs only
    // while that pointer is still set.
    return tellFailure(std::move(write), this, [this](const QString &text) { Q_EMIT notice(text); });
}
