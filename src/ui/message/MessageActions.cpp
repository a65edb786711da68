/*
 * Builds the action menu by filtering a fixed table with the message's flags and turning each
 * remaining row into an item labelled in the requested language. The quick reactions are a
 * separate constant list.
 */
#include "ui/message/MessageActions.h"

namespace {

// One menu row in both languages. The pointers refer to string literals, so copying a row is cheap
// and nothing has to be freed.
struct Entry
{
    MessageAction::Value action;
    const char16_t *icon;
    const char *english;
    const char *russian;
};

// Any language other than Russian gets the English label. The destructive mark follows from the
// action itself, so a table row cannot set it differently.
ActionItem item(const Entry &entry, MessageTextLanguage language)
{
    const char *label = language == MessageTextLanguage::russian ? entry.russian : entry.english;
    return ActionItem({.action = entry.action,
                       .icon = QString::fromUtf16(entry.icon),
                       .label = QString::fromUtf8(label),
                       .isDestructive = entry.action == MessageAction::Delete});
}

} // namespace

QList<ActionItem> buildMessageActions(const MessageActionFlags &flags, MessageTextLanguage language)
{
    using A = MessageAction::Value;
    // Glyphs: reply, edit, content copy, checklist, download, forward, sticky note, task alt,
    // playlist add check circle, subtitles, push pin, delete outline. The icon font has one pin only.
    const Entry pin = flags.isPinned ? Entry{A::Pin, u"\uf10d", "Unpin Message", "Открепить сообщение"}
                                     : Entry{A::Pin, u"\uf10d", "Pin Message", "Закрепить сообщение"};
    // The row order here is the menu order, and a row whose first value is false is dropped. With
    // only canCopy set, the menu is Reply, Copy Text, Select, Pin Message, Delete. Pinning and
    // unpinning both carry the Pin action, so whoever handles the result must know the current
    // state.
    const std::pair<bool, Entry> table[] = {
        {true, {A::Reply, u"\ue15e", "Reply", "Ответить"}},
        {flags.canEdit, {A::Edit, u"\ue3c9", "Edit", "Изменить"}},
        {flags.canCopy, {A::Copy, u"\ue14d", "Copy Text", "Копировать"}},
        {true, {A::Select, u"\ue6b1", "Select", "Выделить"}},
        {flags.canSave, {A::Save, u"\uf090", "Save", "Сохранить"}},
        {flags.canForward, {A::Forward, u"\ue154", "Forward", "Переслать"}},
        {flags.canNote, {A::Note, u"\uf1fc", "Note", "Заметка"}},
        {flags.canTask, {A::Task, u"\ue2e6", "Task", "Задача"}},
        {flags.canTakeTask, {A::TakeTask, u"\ue7e6", "Take in work", "Взять в работу"}},
        {flags.canTranscribe, {A::Transcribe, u"\ue048", "Transcribe", "Расшифровать"}},
        {true, pin},
        {true, {A::Delete, u"\ue92e", "Delete", "Удалить"}},
    };
    QList<ActionItem> items;
    for (const auto &[present, entry] : table) {
        if (present) {
            items.append(item(entry, language));
        }
    }
    return items;
}

const QStringList &quickReactions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList reactions{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                       QStringLiteral("🔥"), QStringLiteral("😮"), QStringLiteral("😢"),
                                       QStringLiteral("🙏")};
    return reactions;
}
