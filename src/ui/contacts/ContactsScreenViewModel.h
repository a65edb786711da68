#pragma once

#include "db/LocalContact.h"
#include "platform/Subscription.h"
#include "settings/ContactCallPrivacy.h"
#include "ui/contacts/ContactIntent.h"
#include "ui/contacts/ContactListModel.h"
#include "ui/conversation/ReloadGate.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/widgets/PrivateContactNoteDialogViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

class ChatService;

// The "Contacts" tab: the contacts by name with a local filter, adding by UIN or username, saved
// messages, and per contact: chat, calls, note, local name, call privacy and delete.
//
// Contact notices start a read unless one runs; notices during a read give exactly one more read
// after it. Everything runs on the interface thread; steps that wait drop their result when the
// screen has gone.
class ContactsScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The account's chat service; none shows the progress indicator. Set once, before start().
    Q_PROPERTY(ChatSessionHandle *chat MEMBER _chat NOTIFY inputsChanged)
    Q_PROPERTY(ContactListModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The search field's raw text; the list follows it at once.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // Which placeholder the body shows instead of rows: None, NothingFound or NoContacts.
    Q_PROPERTY(Placeholder placeholder READ placeholder NOTIFY changed)

public:
    enum Placeholder { None, NothingFound, NoContacts };
    Q_ENUM(Placeholder)
    // The entries of the actions sheet.
    enum Choice { Note = 1, Delete = 2, VoiceCall = 3, VideoCall = 4, OpenChat = 5, BlockCalls = 6, InvisibleCalls = 7, Rename = 8 };
    Q_ENUM(Choice)

    explicit ContactsScreenViewModel(QObject *parent = nullptr);
    ~ContactsScreenViewModel() override;

    ContactListModel *contacts() { return &_model; }
    bool loading() const { return _loading; }
    QString query() const { return _query; }
    void setQuery(const QString &query);
    Placeholder placeholder() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void openChat(const QString &uin);
    Q_INVOKABLE void openSavedMessages();
    // [{ "choice": 8, "text": "Rename" }, ...] in the sheet's order.
    Q_INVOKABLE QVariantList actionsFor(const QString &uin) const;
    // Runs a sheet choice other than rename and delete: calls, chat, privacy, and the note, whose
    // dialog it asks the page to show.
    Q_INVOKABLE void run(const QString &uin, int choice);
    // The rename dialog's inputs: { "localName", "serverName" }.
    Q_INVOKABLE QVariantMap namesOf(const QString &uin) const;
    Q_INVOKABLE void saveLocalName(const QString &uin, const QString &text);
    // The delete confirmation's text.
    Q_INVOKABLE QString deleteQuestion(const QString &uin) const;
    Q_INVOKABLE void deleteContact(const QString &uin);
    // Whether the add-contact dialog's text names someone (its buttons are enabled).
    Q_INVOKABLE bool isValidInput(const QString &text) const { return ContactIntent::parse(text).has_value(); }
    // The add-contact dialog closed with "Add Contact" (openChat false) or "Open Chat".
    Q_INVOKABLE void submitInput(const QString &text, bool openChat);

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void notice(const QString &text);
    void deleteFinished(const QString &uin, bool deleted);
    // The page shows the shared note dialog for `dialog`; this model stores what it gives.
    void noteDialogRequested(PrivateContactNoteDialogViewModel *dialog);

private:
    ChatService *_service() const;
    const LocalContact *_find(const QString &uin) const;
    void _requestLoad();
    QCoro::Task<> _load();
    void _finishLoad();
    void _redraw();
    QCoro::Task<> _openChat(qint64 uin, QString title);
    QCoro::Task<> _openSavedMessages();
    QCoro::Task<> _call(qint64 uin, QString title, int mediaType);
    QCoro::Task<> _setPrivacy(QString uin, ContactCallPrivacy privacy);
    QCoro::Task<> _saveLocalName(QString uin, std::optional<QString> name);
    QCoro::Task<> _editNote(QString uin, QString name);
    QCoro::Task<> _delete(QString uin);
    QCoro::Task<> _submit(ContactIntent intent, bool openChat);
    void _pushDialog(qint64 conversationId, const QString &title);

    QPointer<ChatSessionHandle> _chat;
    ContactListModel _model;
    ReloadGate _reloads;
    bool _started = false;
    bool _loading = true;
    QString _query;
    QString _ownUin;
    QList<LocalContact> _contacts;
    std::vector<Subscription> _subscriptions;
};
