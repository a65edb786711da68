#pragma once

#include "ui/conversation/ForwardTargets.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class ChatService;

// The conversation picker of forwarding: a search over the rows, one chosen row (kept while a
// query hides it) and the confirm button once something is chosen.
class SelectableConversationDialogViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that asks")

    Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(QString nothingFoundText READ nothingFoundText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(bool hasRows READ hasRows CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The rows the query lets through: conversationId, title, subtitle, chosen.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed)

public:
    using Result = qint64;

    explicit SelectableConversationDialogViewModel(QList<SelectableConversation> rows, QObject *parent = nullptr);

    QString dialogTitle() const;
    QString confirmLabel() const;
    QString emptyText() const;
    QString searchHint() const;
    QString nothingFoundText() const;
    QString cancelText() const;
    bool hasRows() const { return !_rows.isEmpty(); }
    QString query() const { return _query; }
    void setQuery(const QString &query);
    QVariantList rows() const;
    bool confirmEnabled() const { return _chosen.has_value(); }
    const std::optional<qint64> &result() const { return _result; }

    Q_INVOKABLE void choose(qint64 conversationId);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    // Reads the stored conversations and lets the user pick one through the picker that `show`
    // puts up; none when cancelled or when `owner` went away.
    static QCoro::Task<std::optional<qint64>> ask(ChatService &chat, QString selfUin, QObject *owner,
                                                 std::function<void(SelectableConversationDialogViewModel *)> show);

Q_SIGNALS:
    void changed();
    void finished();

private:
    QList<SelectableConversation> _rows;
    QString _query;
    std::optional<qint64> _chosen;
    std::optional<qint64> _result;
    bool _finished = false;
};
