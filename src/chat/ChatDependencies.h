#pragma once

#include "chat/ChatEngineFactory.h"
#include "chat/ChatSeams.h"
#include "chat/DeliveryDuty.h"
#include "chat/HistoryGapFill.h"
#include "settings/ProfileRoots.h"

class DisplayWakeLock;

#include <memory>

// What a chat service is built with beside its login: the factory of its engines, the roots of its
// profile (the media cache and decrypted attachments) and the components other parts of the
// program provide, which window of the profile it serves and the gap fill's page budget. Every
// value has a default: the real engines, the active profile, stand-ins, the desktop's display wake
// lock, the main window, the budget that suits a person's history.
struct ChatDependencies
{
    std::shared_ptr<const ChatEngineFactory> engines;
    ProfileRoots roots;
    ChatSeams seams;
    std::shared_ptr<DisplayWakeLock> wakeLock;
    DeliveryDuty::Role role = DeliveryDuty::Role::main;
    // How many pages of older history one round of the gap fill may ask for.
    int gapFillPagesPerRound = HistoryGapFill::defaultPagesPerRound;
};
