#pragma once

#include "ui/remotefiles/RdConflictChoice.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class RemoteDesktopFileManagerViewModel;

// One file of a batch: where it comes from and its name in the target folder before any choice.
struct RdBatchItem
{
    QString source;
    QString name;
};

// A batch copy of files into one folder, one at a time, asking the dialog about every name
// already taken there. The running coroutine owns the batch and reaches the dialog's view-model
// only through a guarded pointer after each wait: a closed dialog's batch goes on with the files
// that need no question and ends silently at the first that does.
class RdBatchTransfer
{
public:
    using Copy = std::function<QCoro::Task<>(RdBatchItem item, RdResolvedConflict resolved)>;

    RdBatchTransfer(RemoteDesktopFileManagerViewModel *viewModel, QList<RdBatchItem> items, QSet<QString> taken,
                    Copy copy);

    static QCoro::Task<> run(std::unique_ptr<RdBatchTransfer> batch);

private:
    bool _dialogShown() const;

    QPointer<RemoteDesktopFileManagerViewModel> _viewModel;
    QList<RdBatchItem> _items;
    QSet<QString> _taken;
    Copy _copy;
};
