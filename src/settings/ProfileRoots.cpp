/*
 * Answers with the given root when there is one and otherwise asks StoragePaths. Folders are
 * created on each request, not in the constructor, so building or comparing roots touches no disk.
 */
#include "settings/ProfileRoots.h"

#include "platform/PrivateFile.h"
#include "settings/StoragePaths.h"

ProfileRoots::ProfileRoots(QString dataRoot, QString tempRoot)
    : _dataRoot(std::move(dataRoot)), _tempRoot(std::move(tempRoot))
{}

QCoro::Task<QString> ProfileRoots::dataRootDirectory() const
{
    if (!_dataRoot) {
        co_return co_await StoragePaths::appDataRootDirectory();
    }
    const QString root = *_dataRoot;
    PrivateFile::ensureDirectory(root);
    co_return root;
}

QCoro::Task<QString> ProfileRoots::tempRootDirectory() const
{
    if (!_tempRoot) {
        co_return co_await StoragePaths::appTempRootDirectory();
    }
    const QString root = *_tempRoot;
    PrivateFile::ensureDirectory(root);
    co_return root;
}
