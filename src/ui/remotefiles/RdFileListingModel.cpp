/*
 * Serves a flat list of file entries to QML, with the selection kept apart as a set of paths. A
 * new listing resets the rows but leaves the selection, so an entry whose path is still in the set
 * shows as selected again.
 */
#include "ui/remotefiles/RdFileListingModel.h"

#include "ui/remotefiles/RdTransferText.h"

int RdFileListingModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant RdFileListingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _entries.size()) {
        return {};
    }
    const RdFileEntry &entry = _entries.at(index.row());
    switch (role) {
    case nameRole:
        return entry.name;
    case pathRole:
        return entry.path;
    case isDirectoryRole:
        return entry.isDirectory;
    case detailRole:
        // A known size of 0 is still formatted, since the test asks whether a size exists.
        return !entry.isDirectory && entry.size ? RdTransferText::formatBytes(double(*entry.size)) : entry.path;
    case selectedRole:
        return !entry.isDirectory && _selection.contains(entry.path);
    default:
        return {};
    }
}

QHash<int, QByteArray> RdFileListingModel::roleNames() const
{
    return {{nameRole, "name"},
            {pathRole, "path"},
            {isDirectoryRole, "isDirectory"},
            {detailRole, "detail"},
            {selectedRole, "selected"}};
}

void RdFileListingModel::setListing(const QList<RdFileEntry> &entries)
{
    beginResetModel();
    _entries = entries;
    endResetModel();
}

void RdFileListingModel::setSelection(const QSet<QString> &selection)
{
    // The paths in just one of the two sets: going from {a, b} to {b, c} gives {a, c}, so b's row
    // is not redrawn.
    const QSet<QString> changed = (selection - _selection) + (_selection - selection);
    _selection = selection;
    if (changed.isEmpty()) {
        return;
    }
    for (int row = 0; row < _entries.size(); ++row) {
        if (changed.contains(_entries.at(row).path)) {
            Q_EMIT dataChanged(index(row), index(row), {selectedRole});
        }
    }
}
