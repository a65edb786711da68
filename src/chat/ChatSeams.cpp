#include "chat/ChatSeams.h"

namespace {

class NoAvatarPriming final : public AvatarPriming
{
public:
    void primeUserAvatar(QString, std::optional<QString>) override {}
    void primeConversationAvatar(qint64, std::optional<QString>) override {}
};

class NoOutboxFlush final : public OutboxFlush
{
public:
    QCoro::Task<> flushOutbox() override { co_return; }
};

class NoGroupVoiceRegistry final : public GroupVoiceRegistry
{
public:
    void clearRooms() override {}
};

} // namespace

ChatSeams ChatSeams::withDefaults() const
{
    ChatSeams seams = *this;
    if (!seams.avatarPriming) {
        seams.avatarPriming = std::make_shared<NoAvatarPriming>();
    }
    if (!seams.outboxFlush) {
        seams.outboxFlush = std::make_shared<NoOutboxFlush>();
    }
    if (!seams.groupVoiceRegistry) {
        seams.groupVoiceRegistry = std::make_shared<NoGroupVoiceRegistry>();
    }
    return seams;
}
