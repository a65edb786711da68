#include "chat/EncryptedPmLinkPreview.h"

#include "media/LinkPreviewService.h"
#include "settings/DataAndStorageSettingsStore.h"

QCoro::Task<std::optional<LinkPreviewSnapshot>> resolveEncryptedPmLinkPreview(std::shared_ptr<ChatContext> context,
                                                                              QString text)
{
    if (text.trimmed().isEmpty() || !DataAndStorageSettingsStore::instance().current().linkPreviewsEnabled) {
        co_return std::nullopt;
    }
    try {
        co_return co_await context->linkPreviews().resolveForText(text);
    } catch (...) {
        // A preview that cannot be fetched is left out; the text still goes.
    }
    co_return std::nullopt;
}
