#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <type_traits>

// A list model whose rows are replaced by a keyed diff: rows that went are removed, rows that
// came are inserted, rows that moved are moved and rows whose values changed are reported
// changed, so views keep their items (and a swiped row its state). Row is a value type with a
// key() and ==.
template<typename Row>
class KeyedRowsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    const QList<Row> &rows() const { return _rows; }

    // Keys are unique within a list.
    void apply(QList<Row> target)
    {
        using Key = std::decay_t<decltype(target.first().key())>;
        QHash<Key, int> wanted;
        wanted.reserve(target.size());
        for (int i = 0; i < target.size(); ++i) {
            wanted.insert(target[i].key(), i);
        }
        for (int i = int(_rows.size()) - 1; i >= 0; --i) {
            if (!wanted.contains(_rows[i].key())) {
                beginRemoveRows({}, i, i);
                _rows.removeAt(i);
                endRemoveRows();
            }
        }
        QHash<Key, int> held;
        held.reserve(_rows.size());
        for (int i = 0; i < _rows.size(); ++i) {
            held.insert(_rows[i].key(), i);
        }
        for (int i = 0; i < target.size(); ++i) {
            const Key key = target[i].key();
            if (i < _rows.size() && _rows[i].key() == key) {
                _replace(i, std::move(target[i]));
                continue;
            }
            const auto found = held.constFind(key);
            if (found == held.cend()) {
                beginInsertRows({}, i, i);
                _rows.insert(i, std::move(target[i]));
                endInsertRows();
            } else {
                // Rows before i are final; the one wanted here sits further down.
                const int from = _indexOf(key, i + 1);
                beginMoveRows({}, from, from, {}, i);
                _rows.move(from, i);
                endMoveRows();
                _replace(i, std::move(target[i]));
            }
        }
    }

private:
    void _replace(int i, Row row)
    {
        if (!(_rows[i] == row)) {
            _rows[i] = std::move(row);
            Q_EMIT dataChanged(index(i), index(i));
        }
    }

    template<typename Key>
    int _indexOf(const Key &key, int from) const
    {
        for (int j = from; j < _rows.size(); ++j) {
            if (_rows[j].key() == key) {
                return j;
            }
        }
        return -1;
    }

protected:
    QList<Row> _rows;
};
