/*
 * Copies the files of a batch in order, settling each name against the set of taken names before
 * the copy callback runs. The set grows as copies succeed, so later files are also checked against
 * earlier ones. Cancelling or a failed copy ends the loop and still reports the end to a shown
 * dialog.
 */
#include "ui/remotefiles/RdBatchTransfer.h"

#include "platform/AsyncTask.h"
#include "platform/FreeName.h"
#include "ui/remotefiles/RemoteDesktopFileManagerViewModel.h"

RdBatchTransfer::RdBatchTransfer(RemoteDesktopFileManagerViewModel *viewModel, QList<RdBatchItem> items,
                                 QSet<QString> taken, Copy copy)
    : _viewModel(viewModel), _items(std::move(items)), _taken(std::move(taken)), _copy(std::move(copy))
{
}

bool RdBatchTransfer::_dialogShown() const
{
    return _viewModel && _viewModel->isShown();
}

QCoro::Task<> RdBatchTransfer::run(std::unique_ptr<RdBatchTransfer> batch)
{
    // The reference stays valid across every wait because the parameter lives in the coroutine's
    // frame.
    RdBatchTransfer &self = *batch;
    for (const RdBatchItem &item : self._items) {
        if (self._viewModel && self._viewModel->_cancelRequested) {
            break;
        }
        std::optional<RdResolvedConflict> resolved;
        if (!self._taken.contains(item.name)) {
            resolved = RdResolvedConflict{item.name, false};
        } else {
            if (!self._dialogShown()) {
                co_return;
            }
            const auto choice = co_await self._viewModel->_askConflict(item.name);
            // The dialog may have closed during the wait, so the pointer is checked again before
            // use.
            if (!self._dialogShown()) {
                co_return;
            }
            if (choice == RdConflictChoice::replace) {
                resolved = RdResolvedConflict{item.name, true};
            } else if (choice == RdConflictChoice::keepBoth) {
                resolved = RdResolvedConflict{FreeName::next(item.name, self._taken), false};
            }
        }
        // Skip and a dismissed question leave this empty: nothing is copied, but the step still
        // counts.
        if (resolved) {
            std::exception_ptr failure;
            try {
                co_await self._copy(item, *resolved);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (self._dialogShown()) {
                    Q_EMIT self._viewModel->notice(describeException(failure));
                }
                break;
            }
            // With x/a.txt and y/a.txt and nothing taken, the first is written as a.txt and the
            // second then raises the question.
            self._taken.insert(resolved->name);
        }
        if (self._viewModel) {
            self._viewModel->_batchStepDone();
        }
    }
    if (self._dialogShown()) {
        self._viewModel->_batchEnded();
    }
}
