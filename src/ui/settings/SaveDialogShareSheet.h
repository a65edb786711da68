#pragma once

#include "platform/ShareSheet.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The share sheet of a desktop without one: the user saves a copy of the file where they like,
// through a file save dialog. The copy is readable by its owner only, like the original.
class SaveDialogShareSheet final : public ShareSheet
{
public:
    // Asks where to save a file of this name; nothing when the user cancels.
    using AskDestination = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;

    explicit SaveDialogShareSheet(AskDestination askDestination);

    // The text has no place in a saved file and is left out.
    QCoro::Task<> shareFile(QString path, QString text) override;

private:
    AskDestination _askDestination;
};
