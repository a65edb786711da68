#pragma once

#include "db/LocalConversation.h"
#include "db/LocalMessage.h"
#include "ui/conversation/ComposerState.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/MessageSelection.h"
#include "ui/message/MessageActions.h"
#include "ui/widgets/PrivateContactNoteDialogViewModel.h"
#include "ui/widgets/TaskComposeDialogViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class TextClipboard;

// What decides the actions offered for one message.
struct MessageActionContext
{
    QString selfUin;
    std::optional<LocalConversation> conversation;
    bool pinned = false;
};

// The long press on a message: the action overlay and what each of its actions does. The page's
// view-model gives the message and the conversation, the composer takes replies and edits.
class MessageActionMenu : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(DialogScreenViewModel *dialog MEMBER _dialog NOTIFY inputsChanged)
    Q_PROPERTY(ComposerState *composer MEMBER _composer NOTIFY inputsChanged)
    Q_PROPERTY(MessageSelection *selection MEMBER _selection NOTIFY inputsChanged)
    // The overlay's look: a MessageStyle and a MessageTexts of the page.
    Q_PROPERTY(QObject *style MEMBER _style NOTIFY inputsChanged)
    Q_PROPERTY(QObject *texts MEMBER _texts NOTIFY inputsChanged)

public:
    explicit MessageActionMenu(QObject *parent = nullptr);

    // Which optional actions apply.
    static MessageActionFlags flagsFor(const LocalMessage &message, const MessageActionContext &context);
    // Whether the message may be deleted for everyone: own messages always; anyone's in a group or
    // channel when the user's known role is admin or owner.
    static bool canDeleteForEveryone(const LocalMessage &message, const QString &selfUin,
                                     const std::optional<LocalConversation> &conversation, std::optional<int> role);

    void setClipboard(std::shared_ptr<TextClipboard> clipboard) { _clipboard = std::move(clipboard); }

    // Shows the overlay over `host` for that message and runs the choice.
    Q_INVOKABLE void open(QQuickItem *host, qint64 messageId);
    // Runs one action or reaction on a message of the page (what the overlay gave back).
    QCoro::Task<> run(LocalMessage message, MessageActionResult result);
    // Runs one action of the overlay (a MessageAction value) on a message of the page, as if it
    // were chosen there; an action the overlay does not offer for the message does nothing.
    Q_INVOKABLE void choose(qint64 messageId, int action);
    // A tap on a reaction under the message.
    Q_INVOKABLE void react(qint64 messageId, const QString &emoji);
    // The delete dialog's answer: 0 for the user only, 1 for everyone.
    Q_INVOKABLE void deleteMessage(qint64 messageId, int scope);

Q_SIGNALS:
    void inputsChanged();
    void notice(const QString &text);
    // The page asks how to delete; "for everyone" is offered only when allowed.
    void deleteRequested(qint64 messageId, const QString &title, const QString &question, const QString &cancelText,
                         const QString &forMeText, const QString &forEveryoneText, bool forEveryone);
    // The page shows the note or task dialog for this model.
    void noteDialogRequested(PrivateContactNoteDialogViewModel *dialog);
    void taskDialogRequested(TaskComposeDialogViewModel *dialog);
    // The attachment is fetched: the page asks where to save it under the suggested name.
    void saveRequested(const QString &path, const QString &fileName);

private:
    QCoro::Task<> _show(QPointer<QQuickItem> host, LocalMessage message);
    // The overlay's entries for the message.
    QList<ActionItem> _offered(const LocalMessage &message) const;
    QCoro::Task<> _save(LocalMessage message);
    QCoro::Task<> _takeTask(LocalMessage message);
    QCoro::Task<> _createTask(LocalMessage message);
    QCoro::Task<> _editNote(LocalMessage message);
    QString _noteName(const QString &uin) const;
    QCoro::Task<> _transcribe(LocalMessage message);
    QCoro::Task<> _togglePin(LocalMessage message);
    QCoro::Task<> _react(LocalMessage message, QString emoji);
    void _copy(const LocalMessage &message);
    void _askDelete(const LocalMessage &message);
    MessageActionContext _context(const LocalMessage &message) const;

    QPointer<DialogScreenViewModel> _dialog;
    QPointer<ComposerState> _composer;
    QPointer<MessageSelection> _selection;
    QPointer<QObject> _style;
    QPointer<QObject> _texts;
    std::shared_ptr<TextClipboard> _clipboard;
};
