/*
 * Feeds a list view with history rows and turns each new list into row signals the view can
 * follow. apply() compares the keys of the held and the new rows, then either resets the model or
 * removes, inserts and finally updates single rows. Each structural change to _rows sits between
 * Qt's begin and end calls, which keeps the view's row count in step with the list.
 */
#include "ui/calls/CallsHistoryModel.h"

#include <QSet>

namespace {

QStringList keysOf(const QList<CallsHistoryRow> &rows)
{
    QStringList keys;
    for (const CallsHistoryRow &row : rows) {
        keys.append(row.key);
    }
    return keys;
}

// Whether the rows both lists hold come in the same order in each.
bool sameOrderOfCommon(const QStringList &before, const QStringList &after)
{
    const QSet<QString> inAfter(after.begin(), after.end());
    const QSet<QString> inBefore(before.begin(), before.end());
    QStringList kept;
    for (const QString &key : before) {
        if (inAfter.contains(key)) {
            kept.append(key);
        }
    }
    QStringList arriving;
    for (const QString &key : after) {
        if (inBefore.contains(key)) {
            arriving.append(key);
        }
    }
    // Example: before a, b, c and after c, x, a give kept a, c and arriving c, a. They differ, so
    // removals and insertions alone can't lead from one list to the other.
    return kept == arriving;
}

} // namespace

int CallsHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant CallsHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size()) {
        return {};
    }
    const CallsHistoryRow &row = _rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(row.kind);
    case KeyRole:
        return row.key;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case DetailRole:
        return row.detail;
    case MediaTypeRole:
        return row.mediaType;
    case UinRole:
        return row.uin;
    case OwnRole:
        return row.own;
    case AvatarPathRole:
        return row.avatarPath;
    case HasNoteRole:
        return row.hasNote;
    case ActionRole:
        return row.action;
    default:
        return {};
    }
}

QHash<int, QByteArray> CallsHistoryModel::roleNames() const
{
    return {{KindRole, "kind"},         {KeyRole, "key"},       {TitleRole, "title"}, {SubtitleRole, "subtitle"},
            {DetailRole, "detail"},     {MediaTypeRole, "mediaType"}, {UinRole, "uin"}, {OwnRole, "own"},
            {AvatarPathRole, "avatarPath"}, {HasNoteRole, "hasNote"}, {ActionRole, "action"}};
}

void CallsHistoryModel::apply(QList<CallsHistoryRow> rows)
{
    const QStringList before = keysOf(_rows);
    const QStringList after = keysOf(rows);
    // A set smaller than its list means a repeated key. Rows are matched by key below, so repeated
    // keys take the reset path, as a changed order does.
    if (before.size() != QSet<QString>(before.begin(), before.end()).size()
        || after.size() != QSet<QString>(after.begin(), after.end()).size() || !sameOrderOfCommon(before, after)) {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
        return;
    }
    // Gone rows first, from the end so that the positions ahead stay valid.
    const QSet<QString> afterKeys(after.begin(), after.end());
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (!afterKeys.contains(_rows.at(i).key)) {
            beginRemoveRows({}, i, i);
            _rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Then the new rows at their places; the kept ones are already in order.
    for (int i = 0; i < rows.size(); ++i) {
        // Example: _rows holds a, c and the new rows are a, b, c. At 1, c is not b, so b goes in
        // and c moves to 2, where it matches.
        if (i >= _rows.size() || _rows.at(i).key != rows.at(i).key) {
            beginInsertRows({}, i, i);
            _rows.insert(i, rows.at(i));
            endInsertRows();
        }
    }
    // Both lists now have the same length and the same key at each position, which
    // _replaceInPlace() relies on when it compares by index.
    _replaceInPlace(rows);
}

void CallsHistoryModel::_replaceInPlace(const QList<CallsHistoryRow> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        // Equal rows send no signal, so their delegates aren't refreshed for nothing.
        if (!(_rows.at(i) == rows.at(i))) {
            _rows[i] = rows.at(i);
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}
