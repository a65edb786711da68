/*
 * Serves the history rows by role and patches the held list into each new one with notifications a
 * view can follow. update() first removes the rows whose keys are gone, then walks the new list
 * from the front, so before step i the first i held rows already match it. Rows are matched by key
 * alone, so keys must be unique within a list.
 */
#include "ui/conversation/HistoryListModel.h"

#include <QSet>

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size()) {
        return {};
    }
    const HistoryRow &row = _rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case KindRole:
        return row.kind;
    case MessageIdRole:
        return row.messageId;
    case OutgoingRole:
        return row.outgoing;
    case BubbleRole:
        return QVariant::fromValue(row.bubble);
    case CardRole:
        return row.card;
    case TranscriptRole:
        return row.transcript;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{KeyRole, "rowKey"}, {KindRole, "kind"},     {MessageIdRole, "messageId"},
            {OutgoingRole, "outgoing"}, {BubbleRole, "bubble"}, {CardRole, "card"},
            {TranscriptRole, "transcript"}};
}

int HistoryListModel::indexOfKey(const QString &key) const
{
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).key == key) {
            return int(i);
        }
    }
    return -1;
}

void HistoryListModel::update(QList<HistoryRow> rows)
{
    // An empty first list also counts as the first fill.
    if (!_filled) {
        beginResetModel();
        _rows = std::move(rows);
        _filled = true;
        endResetModel();
        return;
    }
    QSet<QString> wanted;
    for (const auto &row : rows) {
        wanted.insert(row.key);
    }
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (qsizetype i = _rows.size() - 1; i >= 0; --i) {
        if (wanted.contains(_rows.at(i).key)) {
            continue;
        }
        // Neighbouring unwanted rows leave in one removal: with rows 3 to 5 gone, i is 5, first
        // becomes 3, and the loop goes on at 2.
        qsizetype first = i;
        while (first > 0 && !wanted.contains(_rows.at(first - 1).key)) {
            --first;
        }
        beginRemoveRows({}, int(first), int(i));
        _rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        HistoryRow &next = rows[i];
        if (i < _rows.size() && _rows.at(i).key == next.key) {
            if (!(_rows.at(i) == next)) {
                _rows[i] = std::move(next);
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        qsizetype found = -1;
        // Positions before i are settled, so the search starts after it.
        for (qsizetype j = i + 1; j < _rows.size(); ++j) {
            if (_rows.at(j).key == next.key) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            // The row only ever moves towards the front, so i is both the destination passed here
            // and its final index.
            beginMoveRows({}, int(found), int(found), {}, int(i));
            _rows.move(found, i);
            endMoveRows();
            if (!(_rows.at(i) == next)) {
                _rows[i] = std::move(next);
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        beginInsertRows({}, int(i), int(i));
        _rows.insert(i, std::move(next));
        endInsertRows();
    }
}
