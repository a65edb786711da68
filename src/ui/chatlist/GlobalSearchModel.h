#pragma once

#include "ui/chatlist/ChatGlobalSearchResults.h"
#include "ui/chatlist/KeyedRowsModel.h"
#include "ui/conversation/ReloadGate.h"

#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ChatService;

// The chat list's global search: the eight local searches of the chat service for the query as
// typed, their results as section headers and tiles.
//
// A new query shows the progress indicator until its own results arrive; data changes while a
// query is shown search it again without the indicator. One search runs at a time and any number
// of requests during it give one more after it, for the query of then; results of a query that
// is no longer the current one are dropped. Any failed search makes the outcome empty.
class GlobalSearchModel : public KeyedRowsModel<SearchRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat list")

    // A new query's search is under way.
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    // The current query's search found nothing (or failed): "Nothing found".
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY stateChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        ConversationIdRole,
        MessageIdRole,
        UinRole,
        TypeIconRole,
        TimeLabelRole,
        UnreadCountRole,
        PinnedRole,
        OnlineRole,
        PrivateNoteRole,
        AvatarKindRole,
        AvatarPathRole,
    };

    explicit GlobalSearchModel(QObject *parent = nullptr);

    // The chat service of now (none: nothing is searched) and how rows are drawn.
    void setSources(std::function<ChatService *()> service, SearchRowSources sources);
    // The search field's raw text.
    void setQuery(const QString &query);
    // The data changed: the shown query is searched again.
    void refresh();

    bool running() const { return _running; }
    bool nothingFound() const { return _nothingFound; }
    const SearchRow *at(int row) const { return row >= 0 && row < _rows.size() ? &_rows[row] : nullptr; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void stateChanged();
    // A search's outcome was applied (for tests and benchmarks).
    void applied();

private:
    void _request();
    QCoro::Task<> _run();

    std::function<ChatService *()> _service;
    SearchRowSources _sources;
    ReloadGate _searches;
    QString _query;
    bool _running = false;
    bool _nothingFound = false;
};
