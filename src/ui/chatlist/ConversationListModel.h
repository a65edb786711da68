#pragma once

#include "ui/chatlist/KeyedRowsModel.h"
#include "ui/widgets/AppAvatarKind.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of the chat list or of its conversation search results, as the tile shows it.
struct ChatListRow
{
    qint64 conversationId = 0;
    int type = 0;
    QString typeIcon;
    QString title;
    QString subtitle;
    QString timeLabel;
    int unreadCount = 0;
    bool pinned = false;
    bool online = false;
    bool privateNote = false;
    AppAvatarKind::Value avatarKind = AppAvatarKind::Person;
    QString avatarPath;
    // Saved messages are never swiped away and have no actions.
    bool savedMessages = false;

    qint64 key() const { return conversationId; }
    bool operator==(const ChatListRow &) const = default;
};

// The conversations of the chat list, keyed by conversation id.
class ConversationListModel : public KeyedRowsModel<ChatListRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat list")

public:
    enum Role {
        ConversationIdRole = Qt::UserRole + 1,
        TypeIconRole,
        TitleRole,
        SubtitleRole,
        TimeLabelRole,
        UnreadCountRole,
        PinnedRole,
        OnlineRole,
        PrivateNoteRole,
        AvatarKindRole,
        AvatarPathRole,
        SavedMessagesRole,
    };

    using KeyedRowsModel::KeyedRowsModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
