/*
 * Shows and changes one conversation's notification switches straight from the shared settings
 * store. Setters start a write and change nothing locally; the store's change notifier then
 * triggers the redraw, and getters read the store anew. A failed write ends as a notice.
 */
#include "ui/info/ConversationNotificationSettingsScreenViewModel.h"

#include "platform/AsyncTask.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "ui/info/InfoTexts.h"
#include "ui/settings/FailureNotice.h"

#include <QStringList>

QString ConversationNotificationSettingsScreen::summaryFor(const ConversationNotificationOverride &settings)
{
    // Muted wins over the other switches: with sound also off, the summary is still just the muted
    // text.
    if (settings.muted) {
        return InfoTexts::muted();
    }
    QStringList off;
    if (!settings.soundEnabled) {
        off.append(InfoTexts::sound());
    }
    if (!settings.vibrationEnabled) {
        off.append(InfoTexts::vibration());
    }
    if (!settings.popupEnabled) {
        off.append(InfoTexts::popup());
    }
    if (off.isEmpty()) {
        return InfoTexts::defaultSettings();
    }
    // Names the parts that are off, not those that are on: sound and pop-up off gives "Custom:
    // Sound, Pop-up".
    return InfoTexts::custom() + QStringLiteral(": ") + off.join(QStringLiteral(", "));
}

ConversationNotificationSettingsScreenViewModel::ConversationNotificationSettingsScreenViewModel(QObject *parent)
    : QObject(parent)
{
    // Not filtered by conversation id, so a change to another conversation may also cause a
    // redraw, which only reads the same values again.
    connect(&ConversationNotificationSettingsStore::instance().notifier(), &ChangeNotifier::changed, this,
            &ConversationNotificationSettingsScreenViewModel::changed);
}

void ConversationNotificationSettingsScreenViewModel::setConversationId(qint64 conversationId)
{
    if (_conversationId != conversationId) {
        _conversationId = conversationId;
        Q_EMIT changed();
    }
}

ConversationNotificationOverride ConversationNotificationSettingsScreenViewModel::_current() const
{
    return ConversationNotificationSettingsStore::instance().settingsFor(_conversationId);
}

QString ConversationNotificationSettingsScreenViewModel::summary() const
{
    return ConversationNotificationSettingsScreen::summaryFor(_current());
}

bool ConversationNotificationSettingsScreenViewModel::resettable() const
{
    // Compares with a default-constructed value, so switching everything back by hand also makes
    // this false, without reset().
    return _current() != ConversationNotificationOverride{};
}

// Each setter names just the one field it changes. This one inverts its argument, since the store
// keeps muted: on = true writes muted = false.
void ConversationNotificationSettingsScreenViewModel::setNotificationsEnabled(bool on) { _update({.muted = !on}); }
void ConversationNotificationSettingsScreenViewModel::setSoundEnabled(bool on) { _update({.soundEnabled = on}); }
void ConversationNotificationSettingsScreenViewModel::setVibrationEnabled(bool on) { _update({.vibrationEnabled = on}); }
void ConversationNotificationSettingsScreenViewModel::setPopupEnabled(bool on) { _update({.popupEnabled = on}); }

void ConversationNotificationSettingsScreenViewModel::_update(const ConversationNotificationOverride::Changes &changes)
{
    _write(ConversationNotificationSettingsStore::instance().updateConversation(_conversationId, changes));
}

void ConversationNotificationSettingsScreenViewModel::reset()
{
    _write(ConversationNotificationSettingsStore::instance().resetConversation(_conversationId));
}

void ConversationNotificationSettingsScreenViewModel::_write(QCoro::Task<> write)
{
    // Detached, so the setter returns before the write has finished.
    startDetached(tellFailure(std::move(write), this, [this](const QString &text) { Q_EMIT notice(text); }),
                  QStringLiteral("info.notifications"));
}
