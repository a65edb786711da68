#pragma once

#include "ui/message/MessageBubbleData.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// One drawn row of the history: its identity, its kind (a DialogHistoryEntryKind value), and for a
// message its bubble inputs, for a card the card's texts.
struct HistoryRow
{
    QString key;
    int kind = 0;
    qint64 messageId = 0;
    bool outgoing = false;
    MessageBubbleData bubble;
    QVariantMap card;
    // The transcript card under a video or voice note; empty for none.
    QVariantMap transcript;

    bool operator==(const HistoryRow &other) const
    {
        return key == other.key && kind == other.kind && messageId == other.messageId && outgoing == other.outgoing &&
               bubble.fields() == other.bubble.fields() && card == other.card &&
               transcript == other.transcript;
    }
};

// The conversation's history rows, newest first, for a list drawn from its bottom. Each redraw
// hands the whole new list; the model changes only what differs, row by row and keyed by identity
// (inserts, removals, moves, changed rows), so the rows the reader looks at stay where they are.
// Only the first fill resets.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation page")

public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, MessageIdRole, OutgoingRole, BubbleRole, CardRole, TranscriptRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : _rows.size(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<HistoryRow> &rows() const { return _rows; }
    // The row of that key, or -1.
    Q_INVOKABLE int indexOfKey(const QString &key) const;
    void update(QList<HistoryRow> rows);

private:
    QList<HistoryRow> _rows;
    bool _filled = false;
};
