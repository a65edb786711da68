/*
 * Stores the shared context and supervisor that the header's run template works with.
 */
#include "chat/MediaRequestRunner.h"

MediaRequestRunner::MediaRequestRunner(std::shared_ptr<ChatContext> context,
                                       std::shared_ptr<ConnectionSupervisor> supervisor)
    : _context(std::move(context)), _supervisor(std::move(supervisor))
{}
