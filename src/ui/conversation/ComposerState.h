#pragma once

#include "db/LocalConversation.h"
#include "db/LocalMessage.h"
#include "platform/TimerHandle.h"
#include "ui/conversation/AttachmentSender.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/VoiceRecorderSheetViewModel.h"
#include "ui/widgets/TaskComposeDialogViewModel.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ChatService;
class DesktopClipboardService;
class TextClipboard;

// The writing area of a conversation page: its text, the reply or edit target, the task draft,
// the typing announcements and every send path (text, edit, task, attachments). The page's
// view-model gives it the conversation, the user and the chat service.
//
// The text field stays the view's; it reports each edit with `edited` and takes back text the
// composer sets (`textReplaced`). One sending flag serves all send paths, so only one runs at a
// time. After every wait the composer checks that it still exists; a failure becomes a notice.
class ComposerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(DialogScreenViewModel *dialog READ dialog WRITE setDialog NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool hasText READ hasText NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    // A group or channel the user may only read: the line shown in place of the composer.
    Q_PROPERTY(QString readOnlyText READ readOnlyText NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool attachEnabled READ attachEnabled NOTIFY changed)
    // The trailing button is the microphone (else send, a check mark while editing).
    Q_PROPERTY(bool voiceShown READ voiceShown NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    // The reply or edit banner.
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
    Q_PROPERTY(QString bannerHeading READ bannerHeading NOTIFY changed)
    Q_PROPERTY(QString bannerSender READ bannerSender NOTIFY changed)
    Q_PROPERTY(QString bannerSnippet READ bannerSnippet NOTIFY changed)
    // The task draft panel.
    Q_PROPERTY(bool taskDraftShown READ taskDraftShown NOTIFY changed)
    Q_PROPERTY(QString assigneeLabel READ assigneeLabel NOTIFY changed)
    Q_PROPERTY(QString deadlineLabel READ deadlineLabel NOTIFY changed)
    Q_PROPERTY(bool deadlineSet READ deadlineSet NOTIFY changed)
    // Files dragged over the page.
    Q_PROPERTY(bool dropHover READ dropHover NOTIFY changed)
    // The fixed words of the panel and the attach menu, by name.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    explicit ComposerState(QObject *parent = nullptr);
    ~ComposerState() override;

    DialogScreenViewModel *dialog() const { return _dialog; }
    void setDialog(DialogScreenViewModel *dialog);
    // Test seams: the clipboard's text and its image.
    void setClipboards(std::shared_ptr<TextClipboard> text, std::shared_ptr<DesktopClipboardService> image);

    const QString &text() const { return _text; }
    bool hasText() const { return !_text.trimmed().isEmpty(); }
    bool sending() const { return _sending; }
    QString readOnlyText() const;
    QString hint() const;
    bool editing() const { return _editTarget.has_value(); }
    bool attachEnabled() const { return !_sending && !_editTarget; }
    bool voiceShown() const { return !hasText() && !_editTarget; }
    bool sendEnabled() const { return hasText() && !_sending; }
    bool bannerShown() const { return _editTarget || _replyTarget; }
    QString bannerHeading() const;
    QString bannerSender() const;
    QString bannerSnippet() const;
    bool taskDraftShown() const { return _taskMode; }
    QString assigneeLabel() const;
    QString deadlineLabel() const;
    bool deadlineSet() const { return _draftDeadline.has_value(); }
    bool dropHover() const { return _dropHover; }
    QVariantMap texts() const;

    const std::optional<LocalMessage> &replyTarget() const { return _replyTarget; }
    const std::optional<LocalMessage> &editTarget() const { return _editTarget; }
    const std::optional<qint64> &draftAssignee() const { return _draftAssignee; }
    const std::optional<QDateTime> &draftDeadline() const { return _draftDeadline; }

    // The message actions' reply and edit.
    void startReply(const LocalMessage &message);
    void startEdit(const LocalMessage &message);
    void setDraftAssignee(std::optional<qint64> uin);
    void setDraftDeadline(std::optional<QDateTime> deadline);
    // Sends one file through the attachment pipeline: true when the chat service took it.
    QCoro::Task<bool> sendAttachment(QString file, AttachmentKind kind);
    // Test seam: what records voice notes.
    void setRecorderFactory(std::function<std::unique_ptr<AudioRecorder>()> factory) { _recorderFactory = std::move(factory); }

    // The user changed the text of the field.
    Q_INVOKABLE void edited(const QString &text);
    // A key press in the field: true when the composer handled it (the field then does nothing).
    Q_INVOKABLE bool handleKey(int key, int modifiers, int selectionStart, int selectionEnd);
    Q_INVOKABLE void send();
    Q_INVOKABLE void clearReply();
    // The edit banner's close: the target and the text go.
    Q_INVOKABLE void clearEdit();
    Q_INVOKABLE void openBannerTarget();
    Q_INVOKABLE void closeTaskDraft();
    Q_INVOKABLE void clearDeadline() { setDraftDeadline(std::nullopt); }
    // The field lost the focus or the window went inactive: typing stops.
    Q_INVOKABLE void typingPaused();
    // The task panel's chips: the task dialog for the assignee (and deadline); the deadline picker's
    // range and start, and its answer (a cancelled time gives 23:59).
    Q_INVOKABLE void chooseAssignee();
    Q_INVOKABLE QVariantMap deadlinePicker() const;
    Q_INVOKABLE void pickDeadline(QDate date, int hour, int minute);
    Q_INVOKABLE void pickDeadlineWithoutTime(QDate date);
    // The microphone: the recorder sheet, then the note is sent.
    Q_INVOKABLE void recordVoice();
    // "Retry" of a voice note the chat service refused before it took a copy: sends it again.
    Q_INVOKABLE void retryVoice();
    // The attach menu.
    Q_INVOKABLE void pasteImage();
    Q_INVOKABLE void sendPickedFile(const QUrl &file);
    Q_INVOKABLE void sendPickedMedia(const QUrl &file);
    // Files dragged over the page, and dropped.
    Q_INVOKABLE void setDropHover(bool hover);
    Q_INVOKABLE void drop(const QList<QUrl> &urls);

Q_SIGNALS:
    void changed();
    void notice(const QString &text);
    // A notice with one action; the page calls `retryVoice` when the action is taken.
    void voiceRetryOffered(const QString &text, const QString &actionText);
    // The field takes this text with the caret at `cursor`.
    void textReplaced(const QString &text, int cursor);
    void focusRequested();
    // The page shows the task dialog for this model.
    void taskDialogRequested(TaskComposeDialogViewModel *dialog);
    void voiceSheetRequested(VoiceRecorderSheetViewModel *sheet);

private:
    ChatService *_chat() const;
    qint64 _conversationId() const;
    QString _selfUin() const;
    std::optional<LocalConversation> _conversation() const;
    bool _mayPost() const;
    void _replaceText(const QString &text);
    void _syncTaskDraft();
    void _resetTaskDraft();
    void _typingAfterEdit();
    void _armKeepAlive();
    void _keepAlive();
    void _stopTyping();
    void _reveal();
    QCoro::Task<> _sendText(QString text);
    QCoro::Task<> _sendEdit(LocalMessage target, QString text);
    QCoro::Task<> _sendTask(QString title);
    QCoro::Task<> _chooseAssignee();
    QCoro::Task<> _recordVoice();
    void _sendInBackground(QString file, AttachmentKind kind);
    QCoro::Task<> _sendVoice(QString file);
    // The attachment pipeline: the failure's text, or none when the chat service took the file.
    // A send refused before it started (editing, busy, no posting right) fails without a text.
    struct AttachmentOutcome
    {
        bool taken = false;
        // The chat service held its own copy before the send failed.
        bool staged = false;
        std::optional<QString> failure;
    };
    QCoro::Task<AttachmentOutcome> _trySendAttachment(QString file, AttachmentKind kind);
    void _forgetUnsentVoice();
    QCoro::Task<> _paste(int selectionStart, int selectionEnd);
    QCoro::Task<QString> _stageClipboardImage();
    QCoro::Task<> _sendStagedImage(QString file);
    QCoro::Task<> _sendDropped(QStringList files);

    QPointer<DialogScreenViewModel> _dialog;
    std::shared_ptr<TextClipboard> _textClipboard;
    std::shared_ptr<DesktopClipboardService> _imageClipboard;
    QString _text;
    // A recorded note kept for "Retry" after the chat service refused it.
    QString _unsentVoice;
    bool _sending = false;
    std::optional<LocalMessage> _replyTarget;
    std::optional<LocalMessage> _editTarget;
    bool _taskMode = false;
    std::optional<qint64> _draftAssignee;
    std::optional<QDateTime> _draftDeadline;
    bool _typing = false;
    std::unique_ptr<TimerHandle> _keepAliveTimer;
    std::unique_ptr<TimerHandle> _idleTimer;
    bool _dropHover = false;
    std::function<std::unique_ptr<AudioRecorder>()> _recorderFactory = makeSystemAudioRecorder;
    QMetaObject::Connection _dialogConnection;
    QMetaObject::Connection _languageConnection;
};
