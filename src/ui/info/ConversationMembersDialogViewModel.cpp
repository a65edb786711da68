/*
 * Loads the server's member list of one group or channel and runs the owner's or admin's actions
 * on it. The loaded list and the own role found in it decide which actions each row offers; QML
 * hands back a row's uin and an action kind, and run() turns them into a service call followed by
 * a fresh load. The load and action coroutines can outlive the dialog, so they check a guarded
 * pointer after waiting before they touch members again. The busy flag spans both the action and
 * the reload after it.
 */
#include "ui/info/ConversationMembersDialogViewModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "ui/info/InfoTexts.h"

ConversationMembersDialogViewModel::ConversationMembersDialogViewModel(QObject *parent) : QObject(parent) {}

ChatService *ConversationMembersDialogViewModel::_service() const { return _chat ? _chat->chat().get() : nullptr; }
QString ConversationMembersDialogViewModel::_ownUin() const { return _chat ? _chat->uin() : QString(); }

QString ConversationMembersDialogViewModel::title() const
{
    return _channel ? InfoTexts::subscribers() : InfoTexts::participants();
}

QVariantList ConversationMembersDialogViewModel::members() const
{
    // The own role comes from the loaded list itself, so it is looked up once here and reused for
    // each row. With no service the rows still appear, with an empty avatarPath.
    const std::optional<int> ownRole = MemberActions::myRole(_members, _ownUin());
    ChatService *chat = _service();
    QVariantList rows;
    for (const GroupMember &member : _members) {
        const QString uin = QString::number(member.uin);
        rows.append(QVariantMap{
            {QStringLiteral("uin"), uin},
            {QStringLiteral("name"), member.displayName},
            {QStringLiteral("subtitle"), MemberActions::subtitle(member, _channel)},
            {QStringLiteral("avatarPath"), chat ? chat->avatarPathForUin(uin, member.avatarRef).value_or(QString()) : QString()},
            {QStringLiteral("hasActions"), !MemberActions::availableActions(ownRole, member, _ownUin(), _channel).isEmpty()},
        });
    }
    return rows;
}

// Compares as text, because QML passes uins as strings; "007" does not match member 7. Returns a
// copy, so the result stays valid when a reload replaces the list.
std::optional<GroupMember> ConversationMembersDialogViewModel::_member(const QString &uin) const
{
    for (const GroupMember &member : _members) {
        if (QString::number(member.uin) == uin) {
            return member;
        }
    }
    return std::nullopt;
}

void ConversationMembersDialogViewModel::start()
{
    // Later calls do nothing, even if the first load failed; reload() is the way to try again.
    if (!_started) {
        _started = true;
        reload();
    }
}

void ConversationMembersDialogViewModel::reload() { startDetached(_load(), QStringLiteral("info.members.load")); }

QCoro::Task<> ConversationMembersDialogViewModel::_load()
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    _loading = true;
    _errorText.clear();
    Q_EMIT changed();
    try {
        // Filled apart from _members, so the old rows stay in place during the wait and after a
        // failure.
        QList<GroupMember> members;
        if (_channel) {
            members = co_await chat->listChannelMembers(_conversationId);
        } else {
            members = co_await chat->listGroupMembers(_conversationId);
        }
        if (!self) {
            co_return;
        }
        _members = std::move(members);
    } catch (...) {
        if (!self) {
            co_return;
        }
        // A failed load becomes state rather than an exception, which lets _run() await this
        // coroutine outside its own try block.
        _errorText = describeException(std::current_exception());
    }
    _loading = false;
    Q_EMIT changed();
}

QVariantList ConversationMembersDialogViewModel::actionsFor(const QString &uin) const
{
    const std::optional<GroupMember> member = _member(uin);
    if (_busy || !member) {
        return {};
    }
    QVariantList entries;
    for (const MemberActionOption &option :
         MemberActions::availableActions(MemberActions::myRole(_members, _ownUin()), *member, _ownUin(), _channel)) {
        entries.append(QVariantMap{{QStringLiteral("kind"), int(option.kind)},
                                   {QStringLiteral("label"), option.label},
                                   {QStringLiteral("destructive"), option.destructive}});
    }
    return entries;
}

QVariantMap ConversationMembersDialogViewModel::confirmationFor(int kind, const QString &uin) const
{
    const std::optional<GroupMember> member = _member(uin);
    if (!member) {
        return {};
    }
    const auto question = MemberActions::confirmation(MemberActionKind::Value(kind), member->displayName, _channel);
    if (!question) {
        return {};
    }
    return {{QStringLiteral("title"), question->title}, {QStringLiteral("text"), question->text}};
}

// Looks the member up again, since the list may have changed while the sheet or question was open.
// A uin no longer listed, or an action already running, makes the call a no-op.
void ConversationMembersDialogViewModel::run(int kind, const QString &uin)
{
    const std::optional<GroupMember> member = _member(uin);
    if (_busy || !member) {
        return;
    }
    startDetached(_run(MemberActionKind::Value(kind), member->uin), QStringLiteral("info.members.action"));
}

QCoro::Task<> ConversationMembersDialogViewModel::_run(MemberActionKind::Value kind, qint64 uin)
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    // Set before the first wait, so a second run() is refused while this one is pending.
    _busy = true;
    Q_EMIT changed();
    try {
        co_await _perform(chat, kind, uin);
    } catch (...) {
        if (self) {
            // Cleared before the notice goes out, so a handler of either signal already finds
            // actions available again. The list is not reloaded on this path.
            _busy = false;
            Q_EMIT changed();
            Q_EMIT notice(describeException(std::current_exception()));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Still busy here: new actions wait until roles and bans have been read again. If this load
    // fails, its text goes to errorText, not to a notice, although the action itself succeeded.
    co_await _load();
    if (self) {
        _busy = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> ConversationMembersDialogViewModel::_perform(ChatService *chat, MemberActionKind::Value kind, qint64 uin)
{
    using namespace MemberActionKind;
    const qint64 id = _conversationId;
    switch (kind) {
    case promoteAdmin:
    case demoteDefault:
    case transferOwnership: {
        // Three kinds share one call that differs only in the role: demoteDefault, for example,
        // sends MemberActions::member.
        const int role = kind == promoteAdmin ? MemberActions::admin
                       : kind == demoteDefault ? MemberActions::member
                                               : MemberActions::owner;
        if (_channel) {
            co_await chat->setChannelMemberRole(id, uin, role);
        } else {
            co_await chat->setGroupMemberRole(id, uin, role);
        }
        break;
    }
    case restrictSending:
    case allowSending:
        // Sending rights exist only in groups; a channel never offers these entries.
        co_await chat->setGroupMemberPolicy(id, uin, std::nullopt, kind == allowSending);
        break;
    case ban:
    case unban:
        if (_channel) {
            co_await chat->setChannelMemberPolicy(id, uin, kind == ban);
        } else {
            // The last two arguments are the ban and the sending right. Each action fills its own
            // and passes nullopt for the other: unban gives false and nullopt, allowSending gives
            // nullopt and true.
            co_await chat->setGroupMemberPolicy(id, uin, kind == ban, std::nullopt);
        }
        break;
    // Qualified because the C library's global remove() would make the bare name ambiguous under
    // the using-directive, wherever that function is declared.
    case MemberActionKind::remove:
        if (_channel) {
            co_await chat->removeChannelMember(id, uin);
        } else {
            co_await chat->kickFromGroup(id, uin);
        }
        break;
    }
}
