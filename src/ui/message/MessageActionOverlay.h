#pragma once

#include "ui/message/MessageActions.h"
#include "ui/message/MessageBubbleData.h"

#include <QCoroTask>

#include <optional>

class MessageMediaSource;
class QQuickItem;

struct MessageActionOverlayLook
{
    QObject *style = nullptr; // a MessageStyle; none: the default light one
    QObject *texts = nullptr; // a MessageTexts; none: English
    MessageMediaSource *mediaSource = nullptr;
    double topInset = 0;
    double bottomInset = 0;
};

// Opens the action overlay over the window of `host` with the given actions and bubble copy, and
// completes when it closes: with the picked action or emoji, or with none when it was dismissed
// (background, bubble, Escape) or the window went away. UI thread only.
QCoro::Task<std::optional<MessageActionResult>> showMessageActionOverlay(QQuickItem *host, QList<ActionItem> actions,
                                                                         MessageBubbleData bubble,
                                                                         MessageActionOverlayLook look = {});
