#pragma once

#include "account/RecoveryKit.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Writes recovery kit files for sharing and reads the one the user picks to restore an account.
class RecoveryKitService
{
public:
    // The platform's file open dialog for one file with one of the given extensions (without dots):
    // the picked path, or nothing when the user cancels. The screen that imports kits provides it.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QStringList extensions)>;

    // A kit file is a few hundred bytes; anything far larger is the wrong file.
    static constexpr qint64 maxKitFileSize = 64 * 1024;

    static RecoveryKitService &instance();

    RecoveryKitService(const RecoveryKitService &) = delete;
    RecoveryKitService &operator=(const RecoveryKitService &) = delete;

    void setFilePicker(FilePicker picker);

    // Writes the kit's JSON document, readable by this user only, to "recovery-kit" in the profile's
    // temporary root, replacing an earlier kit of the same account, and yields the file's path.
    QCoro::Task<QString> writeShareFile(RecoveryKit kit);
    // Deletes every kit file written for sharing: they hold recovery secrets in the clear, so none
    // outlives its share or the run that wrote it. Throws FileSystemException.
    QCoro::Task<> removeShareFiles();

    // The kit in the file the user picks, or nothing when the user picks none. Throws FormatException
    // for a file that is not a kit (more than maxKitFileSize bytes included), FileSystemException when
    // it cannot be read or is no regular file (a pipe or a device), and StateError when no file picker
    // was provided.
    QCoro::Task<std::optional<RecoveryKit>> pickRecoveryKit();

private:
    RecoveryKitService() = default;

    FilePicker _filePicker;
};
