#pragma once

#include "remote/RdDirectoryListing.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSet>

// One pane's rows: the entries of its listing in the listing's order, each with its name, whether
// it is a folder, the line under the name (the formatted size of a file whose size is known, else
// the entry's path) and whether it is selected. Rows are worked out when drawn; the model is reset
// once per listing and changes only the rows whose selection changed.
class RdFileListingModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each pane's model comes from the file manager.")

public:
    enum Role { nameRole = Qt::UserRole + 1, pathRole, isDirectoryRole, detailRole, selectedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setListing(const QList<RdFileEntry> &entries);
    void setSelection(const QSet<QString> &selection);
    const RdFileEntry &entryAt(int row) const { return _entries.at(row); }
    int size() const { return int(_entries.size()); }

private:
    QList<RdFileEntry> _entries;
    QSet<QString> _selection;
};
