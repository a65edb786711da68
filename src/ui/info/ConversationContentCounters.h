#pragma once

#include "db/LocalMediaEntry.h"
#include "db/LocalMessage.h"

#include <QHash>
#include <QList>
#include <QString>

// What the recent history of a conversation holds, counted for the info page's tiles.
struct ConversationContentCounters
{
    int messages = 0;
    int media = 0;
    int files = 0;
    int music = 0;
    int voice = 0;
    int links = 0;
    int gifs = 0;

    // The file messages' media entries come looked up already, by media reference; a file without
    // one is judged by its text as a file name.
    static ConversationContentCounters fromMessages(const QList<LocalMessage> &messages,
                                                    const QHash<QString, LocalMediaEntry> &mediaEntries);

    friend bool operator==(const ConversationContentCounters &, const ConversationContentCounters &) = default;
};
