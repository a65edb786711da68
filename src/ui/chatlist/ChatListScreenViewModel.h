#pragma once

#include "db/LocalConversation.h"
#include "platform/Subscription.h"
#include "ui/chatlist/ChatListRows.h"
#include "ui/chatlist/ConversationListModel.h"
#include "ui/chatlist/GlobalSearchModel.h"
#include "ui/conversation/ReloadGate.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

class ChatService;

// The "Chats" tab: every conversation but tasks, saved messages first, then pinned, then by the
// last message; pin, unpin and delete; the query that switches the body to the global search.
//
// Change notices (conversations, contacts, pins) start a read unless one runs; any number of
// notices during a read give exactly one read after it, so an older read never overwrites a
// newer one. Reads land in the model as a keyed diff. Everything runs on the interface thread;
// steps that wait drop their result when the screen has gone.
class ChatListScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The account's chat service; none shows the progress indicator. Set once, before start().
    Q_PROPERTY(ChatSessionHandle *chat MEMBER _chat NOTIFY inputsChanged)
    Q_PROPERTY(ConversationListModel *conversations READ conversations CONSTANT)
    // True until the first read has landed.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The search field's raw text.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The trimmed query is not empty: the body shows the global search.
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // The global search's results for the query.
    Q_PROPERTY(GlobalSearchModel *search READ search CONSTANT)

public:
    explicit ChatListScreenViewModel(QObject *parent = nullptr);
    ~ChatListScreenViewModel() override;

    ConversationListModel *conversations() { return &_model; }
    GlobalSearchModel *search() { return &_search; }
    bool loading() const { return _loading; }
    QString query() const { return _query; }
    void setQuery(const QString &query);
    bool searching() const { return !_query.trimmed().isEmpty(); }

    Q_INVOKABLE void start();
    // Pushes the conversation page; a message search hit passes the message to bring into view.
    // Whether the page opened.
    Q_INVOKABLE bool openConversation(qint64 conversationId, const QString &title, qint64 initialMessageId = 0);
    // The long-press sheet's entries for a row: [{ "choice": 1, "text": "Pin Chat" }, ...], none
    // for saved messages.
    Q_INVOKABLE QVariantList actionsFor(qint64 conversationId) const;
    // Opens the search result in that row: its conversation (at the message for a message hit),
    // or the private conversation with a contact.
    Q_INVOKABLE void openSearchResult(int row);
    Q_INVOKABLE void togglePin(qint64 conversationId);
    // The confirmation text before deleting; empty where nothing may be deleted (saved messages,
    // an unknown row): the caller answers "no" at once.
    Q_INVOKABLE QString deleteQuestion(qint64 conversationId) const;
    // Deletes after the user confirmed; deleteFinished tells whether the row goes.
    Q_INVOKABLE void deleteConversation(qint64 conversationId);

    // Reads the group's member candidates, then asks for the dialog (groupDialogRequested);
    // nothing without a chat service.
    Q_INVOKABLE void prepareGroupDialog();
    // Whether a chat service is there to create a channel with (else the dialog does not open).
    Q_INVOKABLE bool canCreate() const { return service() != nullptr; }
    // Whether the title, trimmed, is not empty.
    Q_INVOKABLE bool isValidTitle(const QString &title) const { return !title.trimmed().isEmpty(); }
    Q_INVOKABLE void createGroup(const QString &title, const QStringList &selectedUins);
    Q_INVOKABLE void createChannel(const QString &title);

    // The row of a conversation as the list draws it; the conversation results of the global
    // search leave out the typing text. Today and the locale are taken once per redraw.
    ChatListRow rowFor(const LocalConversation &conversation, bool withTyping, const QDate &today, const QLocale &locale);
    const QString &ownUin() const;
    ChatService *service() const;

Q_SIGNALS:
    void inputsChanged();
    void changed();
    // Something the screen shows as a transient notice.
    void notice(const QString &text);
    void deleteFinished(qint64 conversationId, bool deleted);
    // The candidates, in order: [{ "uin": "201", "name": "Anna" }, ...].
    void groupDialogRequested(const QVariantList &candidates);
    // The list was rebuilt (a read landed or marks changed); the search reruns on it.
    void redrawn();

private:
    void _requestLoad();
    QCoro::Task<> _load();
    void _finishLoad();
    void _redraw();
    const LocalConversation *_find(qint64 conversationId) const;
    QCoro::Task<> _togglePin(qint64 conversationId, bool pinned);
    QCoro::Task<> _delete(qint64 conversationId);
    QCoro::Task<> _prepareGroupDialog();
    QCoro::Task<> _createGroup(QList<qint64> members, QString title);
    QCoro::Task<> _createChannel(QString title);
    QCoro::Task<> _openContact(qint64 uin, QString title);

    QPointer<ChatSessionHandle> _chat;
    ConversationListModel _model;
    GlobalSearchModel _search;
    ReloadGate _reloads;
    bool _started = false;
    bool _loading = true;
    QString _query;
    QString _ownUin;
    QList<LocalConversation> _conversations;
    ChatListRows::Context _context;
    std::vector<Subscription> _subscriptions;
    QMetaObject::Connection _pinConnection;
    QMetaObject::Connection _languageConnection;
};
