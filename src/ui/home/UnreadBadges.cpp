/*
 * Sums conversations' unread counts into a task total and a chat total filtered by the
 * notification switches, and turns a total into badge text.
 */
#include "ui/home/UnreadBadges.h"

UnreadBadges UnreadBadges::count(const QList<LocalConversation> &conversations,
                                 const NotificationPreferences &preferences)
{
    UnreadBadges badges;
    for (const LocalConversation &conversation : conversations) {
        switch (conversation.type()) {
        case LocalConversation::typeTask:
            badges.tasks += conversation.unreadCount();
            break;
        case LocalConversation::typeGroup:
            // With 4 unread in a group, 3 in a channel and only the group switch on, chats grows
            // by 4.
            badges.chats += preferences.badgeCountGroups ? conversation.unreadCount() : 0;
            break;
        case LocalConversation::typeChannel:
            badges.chats += preferences.badgeCountChannels ? conversation.unreadCount() : 0;
            break;
        // Any type without its own case counts as personal.
        default:
            badges.chats += preferences.badgeCountPersonal ? conversation.unreadCount() : 0;
            break;
        }
    }
    return badges;
}

QString UnreadBadges::text(int count)
{
    if (count < 1) {
        return {};
    }
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}
