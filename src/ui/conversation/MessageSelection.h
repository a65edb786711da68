#pragma once

#include "db/LocalMessage.h"
#include "ui/onboarding/FileDialogRequest.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/SelectableConversationDialogViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MultiShareSheet;

// The selected messages of a conversation page (at most 100) and the selection bar's actions:
// forward them one by one in their order, share them, or delete them at once.
class MessageSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(DialogScreenViewModel *dialog READ dialog WRITE setDialog NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool forwardEnabled READ forwardEnabled NOTIFY changed)
    // Where sharing asks for its folder; the page's folder dialog answers.
    Q_PROPERTY(FileDialogRequest *folderDialog READ folderDialog CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr int limit = 100;

    explicit MessageSelection(QObject *parent = nullptr);
    ~MessageSelection() override;

    DialogScreenViewModel *dialog() const { return _dialog; }
    void setDialog(DialogScreenViewModel *dialog);
    bool active() const { return count() > 0; }
    int count() const;
    bool forwardEnabled() const;
    FileDialogRequest *folderDialog() { return &_folderDialog; }
    QVariantMap texts() const;
    void setShareSheet(std::shared_ptr<MultiShareSheet> sheet) { _shareSheet = std::move(sheet); }
    // The selected loaded messages in ascending seq order.
    QList<LocalMessage> selectedMessages() const;

    Q_INVOKABLE void toggle(qint64 messageId);
    // "Select" of the message menu.
    Q_INVOKABLE void start(qint64 messageId);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void forwardSelected();
    Q_INVOKABLE void shareSelected();
    Q_INVOKABLE void deleteSelected();
    // The delete dialog's answer for the selection.
    Q_INVOKABLE void deleteWithScope(int scope);

    // Asks for a target and forwards the messages in this order, stopping at the first failure;
    // the selection is cleared after a full success when `clearAfter`.
    QCoro::Task<> forward(QList<LocalMessage> messages, bool clearAfter = true);
    // Hands the messages' texts, joined by a blank line, and their files in this order to the
    // share sheet; the selection is cleared afterwards unless fetching a file or sharing failed.
    QCoro::Task<> share(QList<LocalMessage> messages);

Q_SIGNALS:
    void changed();
    void notice(const QString &text);
    void forwardDialogRequested(SelectableConversationDialogViewModel *dialog);
    void deleteRequested(const QString &title, const QString &question, const QString &cancelText, const QString &forMeText,
                         const QString &forEveryoneText, bool forEveryone);

private:
    QSet<qint64> _ids() const;
    void _set(QSet<qint64> ids);
    bool _add(qint64 messageId);

    QPointer<DialogScreenViewModel> _dialog;
    FileDialogRequest _folderDialog;
    std::shared_ptr<MultiShareSheet> _shareSheet;
    QMetaObject::Connection _dialogConnection;
};
