#pragma once

#include "db/LocalConversation.h"
#include "settings/NotificationPreferences.h"

#include <QList>
#include <QString>

// The unread counts of the home screen's Chats and Tasks tabs.
struct UnreadBadges
{
    // Unread messages outside task conversations whose kind's badge switch is on.
    int chats = 0;
    // Unread messages in task conversations; no switch applies.
    int tasks = 0;

    static UnreadBadges count(const QList<LocalConversation> &conversations, const NotificationPreferences &preferences);
    // Nothing below 1, the count up to 99, "99+" from 100 on.
    static QString text(int count);

    friend bool operator==(const UnreadBadges &, const UnreadBadges &) = default;
};
