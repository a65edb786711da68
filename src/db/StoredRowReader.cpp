#include "db/StoredRowReader.h"

#include "db/SqliteStatement.h"
#include "db/StoredValues.h"

namespace {

std::optional<int> optionalInt(const SqliteStatement &row, const char *name)
{
    const auto value = row.optionalInteger(name);
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

} // namespace

LocalConversation StoredRowReader::conversation(const SqliteStatement &row)
{
    return LocalConversation({
        .conversationId = row.integer("conversation_id"),
        .type = int(row.integerOr("type", 0)),
        .peerUin = row.optionalText("peer_uin"),
        .title = row.optionalText("title"),
        .avatarRef = row.optionalText("avatar_ref"),
        .avatarPath = row.optionalText("avatar_path"),
        .lastMessageText = row.optionalText("last_message_text"),
        .lastMessageSeq = row.optionalInteger("last_message_seq"),
        .lastMessageAtMs = row.optionalInteger("last_message_at"),
        .unreadCount = int(row.integerOr("unread_count", 0)),
        .channelRole = optionalInt(row, "channel_role"),
        .groupRole = optionalInt(row, "group_role"),
        .canSendMessages = row.flag("can_send_messages", true),
        .isBot = row.flag("is_bot"),
        .e2eEnabled = row.flag("e2e_enabled"),
        .e2eSafetyNumber = row.optionalText("e2e_safety_number"),
        .e2eKeyChanged = row.flag("e2e_key_changed"),
        .parentConversationId = row.optionalInteger("parent_conversation_id"),
        .taskOwnerUin = row.optionalText("task_owner_uin"),
        .taskAssigneeUin = row.optionalText("task_assignee_uin"),
        .taskStatus = optionalInt(row, "task_status"),
        .taskDueAtMs = row.optionalInteger("task_due_at"),
        .taskDescription = row.optionalText("task_description"),
        .taskSourceMessageId = row.optionalInteger("task_source_message_id"),
    });
}

LocalMessage StoredRowReader::message(const SqliteStatement &row, QList<LocalReactionSummary> reactions)
{
    return LocalMessage({
        .messageId = row.integer("message_id"),
        .conversationId = row.integer("conversation_id"),
        .seq = row.integer("seq"),
        .senderUin = row.text("sender_uin"),
        .contentType = int(row.integerOr("content_type", 0)),
        .textContent = row.optionalText("text_content"),
        .mediaRef = row.optionalText("media_ref"),
        .replyTo = row.optionalInteger("reply_to"),
        .forwardFromMessageId = row.optionalInteger("forward_from_message_id"),
        .forwardAuthorUin = row.optionalText("forward_author_uin"),
        .forwardSourceConversationId = row.optionalInteger("forward_source_conversation_id"),
        .forwardSourceConversationType = optionalInt(row, "forward_source_conversation_type"),
        .forwardSourceConversationTitle = row.optionalText("forward_source_conversation_title"),
        .linkPreviewUrl = row.optionalText("link_preview_url"),
        .linkPreviewTitle = row.optionalText("link_preview_title"),
        .linkPreviewDescription = row.optionalText("link_preview_description"),
        .linkPreviewSiteName = row.optionalText("link_preview_site_name"),
        .linkPreviewImageRef = row.optionalText("link_preview_image_ref"),
        .createdAtMs = row.integer("created_at"),
        .editVersion = int(row.integerOr("edit_version", 0)),
        .editedAtMs = row.optionalInteger("edited_at"),
        .delivered = row.flag("delivered"),
        .readByPeer = row.flag("read_by_peer"),
        .reactions = std::move(reactions),
    });
}

LocalContact StoredRowReader::contact(const SqliteStatement &row)
{
    return LocalContact({
        .uin = row.text("uin"),
        .serverDisplayName = row.text("display_name"),
        .localDisplayName = row.optionalText("local_display_name"),
        .username = row.optionalText("username"),
        .isBot = row.flag("is_bot"),
        .isOnline = row.flag("is_online"),
        .lastSeenAtMs = row.optionalInteger("last_seen_at"),
    });
}

LocalMediaEntry StoredRowReader::mediaEntry(const SqliteStatement &row)
{
    return LocalMediaEntry({
        .mediaRef = row.text("media_ref"),
        .mimeType = row.optionalText("mime_type"),
        .fileSize = row.optionalInteger("file_size"),
        .fileName = row.optionalText("file_name"),
        .localPath = row.optionalText("local_path"),
        .e2eMediaKey = row.optionalBlob("e2e_media_key"),
        .imageWidth = optionalInt(row, "image_width"),
        .imageHeight = optionalInt(row, "image_height"),
        .previewPath = row.optionalText("preview_path"),
    });
}
