#pragma once

#include "db/LocalMessage.h"

#include <QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// Where the sheet's messages come from and how a message reads in it; the caller's own.
struct ConversationSearchSource
{
    std::function<QCoro::Task<QList<LocalMessage>>()> loader;
    std::function<QString(const LocalMessage &)> previewText;
    // The interface language's locale, for the row times.
    QLocale locale;
};

// One opening of the in-conversation search: the loader runs once, the query filters the loaded
// messages by their preview text, a chosen message is the result. A failed load keeps the progress
// indicator; nothing survives the sheet.
class ConversationSearchSheetViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that asks")

    // The field's raw text.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // Until the loader gave its messages.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The rows shown: [{ "index", "text", "time" }] in the loader's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    using Result = LocalMessage;

    explicit ConversationSearchSheetViewModel(ConversationSearchSource source, QObject *parent = nullptr);

    // The positions of the previews the query selects, in their order: a blank query selects all,
    // otherwise those containing the trimmed query, case ignored.
    static QList<int> matching(const QStringList &previews, const QString &query);
    // A message's time in a row: abbreviated date with year, then the 24-hour time.
    static QString timeText(const QDateTime &at, const QLocale &locale);

    QString query() const { return _query; }
    void setQuery(const QString &query);
    bool loading() const { return _loading; }
    QVariantList rows() const;
    QString searchHint() const;
    QString emptyText() const;

    // The chosen message once the sheet has closed; none otherwise.
    const std::optional<LocalMessage> &result() const { return _result; }

    // Runs the loader (once).
    void start();
    // A row was tapped: the sheet is asked to close, and the choice becomes the result when it has.
    Q_INVOKABLE void choose(int index);
    // The sheet has closed, by a choice or otherwise.
    Q_INVOKABLE void sheetClosed();

Q_SIGNALS:
    void changed();
    void closeRequested();
    void finished();

private:
    QCoro::Task<> _load();

    ConversationSearchSource _source;
    QString _query;
    bool _loading = true;
    bool _started = false;
    bool _closed = false;
    QList<LocalMessage> _messages;
    QStringList _previews;
    std::optional<LocalMessage> _chosen;
    std::optional<LocalMessage> _result;
};

// Shows the search sheet through `present` (the asking page's way of showing it) and completes once
// it has closed; a chosen message goes to `select` only then. The sheet belongs to `owner`: when the
// owner goes first, nothing is selected.
QCoro::Task<> showConversationSearchSheet(std::function<void(ConversationSearchSheetViewModel *)> present,
                                          ConversationSearchSource source,
                                          std::function<void(const LocalMessage &)> select, QObject *owner);
