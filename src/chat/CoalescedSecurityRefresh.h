#pragma once

#include "chat/ConversationSecurity.h"
#include "platform/Completer.h"

#include <QCoroTask>
#include <QHash>

#include <memory>
#include <vector>

// The security state of conversations refreshed after messages arrive. A burst of messages in one
// conversation would otherwise queue one refresh per message; here a refresh asked for while one
// of the same conversation runs waits for a single further run, shared by everyone who asked
// meanwhile. Each caller still completes only after a refresh that started after it asked, and
// gets that run's failure. Single-threaded.
class CoalescedSecurityRefresh : public std::enable_shared_from_this<CoalescedSecurityRefresh>
{
public:
    explicit CoalescedSecurityRefresh(std::shared_ptr<ConversationSecurity> security);

    QCoro::Task<> refresh(qint64 conversationId);

private:
    struct Runs
    {
        bool running = false;
        // Those waiting for the next run.
        std::vector<Completer<bool>> waiting;
    };

    static QCoro::Task<> _drive(std::shared_ptr<CoalescedSecurityRefresh> self, qint64 conversationId);

    std::shared_ptr<ConversationSecurity> _security;
    QHash<qint64, Runs> _runs;
};
