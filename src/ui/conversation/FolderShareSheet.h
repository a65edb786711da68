#pragma once

#include "platform/ShareSheet.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TextClipboard;

// Sharing on a desktop without a share sheet: the files are copied into a folder the user picks,
// each under a name not yet taken there (nothing is overwritten), and the text goes to the
// clipboard, from where the user pastes it wherever the files went.
class FolderShareSheet final : public MultiShareSheet
{
public:
    // Asks for the folder; nothing when the user cancels.
    using AskFolder = std::function<QCoro::Task<std::optional<QString>>()>;

    FolderShareSheet(AskFolder askFolder, std::shared_ptr<TextClipboard> clipboard);

    QCoro::Task<> shareFiles(QStringList paths, QString text) override;
    QCoro::Task<> shareText(QString text) override;

private:
    AskFolder _askFolder;
    std::shared_ptr<TextClipboard> _clipboard;
};
