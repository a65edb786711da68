/*
 * Builds the two fixed sets of chat colours and blends one set into another, colour by colour,
 * without changing either.
 */
#include "ui/theme/ChatColors.h"

namespace {

// Mixes red, green, blue and alpha separately. Halfway between the light and dark outgoing
// bubbles, red goes from 224 towards 26 and gives 125. t is used as given, so a value outside 0 to
// 1 can push a channel out of its range.
QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

ChatColors::ChatColors(QColor outgoingBubble, QColor incomingBubble, QColor statusGreen, QColor unreadBadge,
                       QColor replyAccent)
    : _outgoingBubble(outgoingBubble), _incomingBubble(incomingBubble), _statusGreen(statusGreen),
      _unreadBadge(unreadBadge), _replyAccent(replyAccent)
{
}

ChatColors ChatColors::light()
{
    // This QColor constructor ignores the top byte and makes opaque colours; a translucent one
    // would need QColor::fromRgba().
    return {QColor(0xFFE0F7FA), QColor(0xFFFFFFFF), QColor(0xFF4CAF50), QColor(0xFF00ACC1), QColor(0xFF00ACC1)};
}

ChatColors ChatColors::dark()
{
    return {QColor(0xFF1A5C64), QColor(0xFF303030), QColor(0xFF4CAF50), QColor(0xFF4DD0E1), QColor(0xFF4DD0E1)};
}

ChatColors ChatColors::lerp(const ChatColors &other, double t) const
{
    return {lerpColor(_outgoingBubble, other._outgoingBubble, t), lerpColor(_incomingBubble, other._incomingBubble, t),
            lerpColor(_statusGreen, other._statusGreen, t), lerpColor(_unreadBadge, other._unreadBadge, t),
            lerpColor(_replyAccent, other._replyAccent, t)};
}
