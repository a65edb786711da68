/*
 * Fills the empty group voice and call title seams with objects that do nothing, so those two can
 * be called without a null check.
 */
#include "chat/ChatSeams.h"

namespace {

class NoGroupVoiceRegistry final : public GroupVoiceRegistry
{
public:
    void clearRooms() override {}
    QCoro::Task<> forgetConversation(qint64) override { co_return; }
    bool retitleRoom(qint64, QString) override { return false; }
};

class NoCallPeerRetitle final : public CallPeerRetitle
{
public:
    void retitlePeer(QString, QString) override {}
};

} // namespace

ChatSeams ChatSeams::withDefaults() const
{
    // Works on a copy; the other three pointers may still be null afterwards.
    ChatSeams seams = *this;
    if (!seams.groupVoiceRegistry) {
        seams.groupVoiceRegistry = std::make_shared<NoGroupVoiceRegistry>();
    }
    if (!seams.callPeerRetitle) {
        seams.callPeerRetitle = std::make_shared<NoCallPeerRetitle>();
    }
    return seams;
}
