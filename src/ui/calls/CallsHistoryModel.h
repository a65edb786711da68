#pragma once

#include "ui/calls/CallsHistoryRows.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The rows of the calls history for a list view. A new set of rows is applied by key: rows that
// stay keep their place and only change, gone rows are removed and new ones inserted, so the view
// keeps its scroll position and its delegates; a reordering resets the model.
class CallsHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the calls screen")

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TitleRole,
        SubtitleRole,
        DetailRole,
        MediaTypeRole,
        UinRole,
        OwnRole,
        AvatarPathRole,
        HasNoteRole,
        ActionRole
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CallsHistoryRow> &rows() const { return _rows; }
    void apply(QList<CallsHistoryRow> rows);

private:
    void _replaceInPlace(const QList<CallsHistoryRow> &rows);

    QList<CallsHistoryRow> _rows;
};
