#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The actions the overlay offers for one message. The declaration order is not the menu order.
namespace MessageAction {
Q_NAMESPACE
QML_NAMED_ELEMENT(MessageAction)

enum Value { Reply, Edit, Copy, Save, Forward, Note, Task, TakeTask, Transcribe, Pin, Delete, Select };
Q_ENUM_NS(Value)

} // namespace MessageAction

// The language of the overlay's labels; the shell's active texts decide it.
enum class MessageTextLanguage : quint8 { english, russian };

// One entry of the overlay's menu. Immutable.
class ActionItem
{
    Q_GADGET
    QML_VALUE_TYPE(actionItem)

    // A MessageAction value.
    Q_PROPERTY(int action READ actionValue CONSTANT)
    // Material Icons code point.
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    // Drawn in red (delete only).
    Q_PROPERTY(bool isDestructive READ isDestructive CONSTANT)

public:
    struct Fields
    {
        MessageAction::Value action = MessageAction::Reply;
        QString icon{};
        QString label{};
        bool isDestructive = false;

        bool operator==(const Fields &) const = default;
    };

    ActionItem() = default;
    explicit ActionItem(Fields fields) : _fields(std::move(fields)) {}

    MessageAction::Value action() const { return _fields.action; }
    int actionValue() const { return _fields.action; }
    const QString &icon() const { return _fields.icon; }
    const QString &label() const { return _fields.label; }
    bool isDestructive() const { return _fields.isDestructive; }

    bool operator==(const ActionItem &) const = default;

private:
    Fields _fields;
};

// What the overlay gave back: an action or a reaction, never both. Immutable.
class MessageActionResult
{
public:
    static MessageActionResult ofAction(MessageAction::Value action) { return MessageActionResult(action, {}); }
    static MessageActionResult ofReaction(QString emoji) { return MessageActionResult({}, std::move(emoji)); }

    const std::optional<MessageAction::Value> &action() const { return _action; }
    const std::optional<QString> &reaction() const { return _reaction; }

    bool operator==(const MessageActionResult &) const = default;

private:
    MessageActionResult(std::optional<MessageAction::Value> action, std::optional<QString> reaction)
        : _action(action), _reaction(std::move(reaction))
    {
    }

    std::optional<MessageAction::Value> _action;
    std::optional<QString> _reaction;
};

// Which of the optional actions apply to the message; the conversation screen decides them.
struct MessageActionFlags
{
    bool canCopy = false;
    bool canEdit = false;
    bool canForward = false;
    bool canNote = false;
    bool canSave = false;
    bool canTakeTask = false;
    bool canTask = false;
    bool canTranscribe = false;
    bool isPinned = false;
};

// The menu in its fixed order: reply, edit, copy, select, save, forward, note, task, take in work,
// transcribe, pin or unpin, delete. Reply, select, pin and delete are always there.
QList<ActionItem> buildMessageActions(const MessageActionFlags &flags, MessageTextLanguage language);

// The seven quick reactions above the bubble, in their order.
const QStringList &quickReactions();

Q_DECLARE_METATYPE(ActionItem)
