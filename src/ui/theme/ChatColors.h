#pragma once

#include <QColor>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

// The five chat colours of a theme. Immutable; lerp() gives the colours part-way to another theme's
// while the theme changes.
class ChatColors
{
    Q_GADGET
    QML_VALUE_TYPE(chatColors)
    // Background of the user's own message bubbles.
    Q_PROPERTY(QColor outgoingBubble READ outgoingBubble CONSTANT)
    // Background of other people's message bubbles.
    Q_PROPERTY(QColor incomingBubble READ incomingBubble CONSTANT)
    Q_PROPERTY(QColor statusGreen READ statusGreen CONSTANT)
    // Unread-count badges.
    Q_PROPERTY(QColor unreadBadge READ unreadBadge CONSTANT)
    // Forwarded senders' names and the bar and name of a reply to someone else.
    Q_PROPERTY(QColor replyAccent READ replyAccent CONSTANT)

public:
    ChatColors() = default;
    ChatColors(QColor outgoingBubble, QColor incomingBubble, QColor statusGreen, QColor unreadBadge,
               QColor replyAccent);

    static ChatColors light();
    static ChatColors dark();

    QColor outgoingBubble() const { return _outgoingBubble; }
    QColor incomingBubble() const { return _incomingBubble; }
    QColor statusGreen() const { return _statusGreen; }
    QColor unreadBadge() const { return _unreadBadge; }
    QColor replyAccent() const { return _replyAccent; }

    // Each colour linearly interpolated towards other's at t (0 gives this, 1 gives other).
    ChatColors lerp(const ChatColors &other, double t) const;

    bool operator==(const ChatColors &other) const = default;

private:
    QColor _outgoingBubble;
    QColor _incomingBubble;
    QColor _statusGreen;
    QColor _unreadBadge;
    QColor _replyAccent;
};
Q_DECLARE_METATYPE(ChatColors)
