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
    PrivateFile::ensureDirectory(*_dataRoot);
    co_return *_dataRoot;
}

QCoro::Task<QString> ProfileRoots::tempRootDirectory() const
{
    if (!_tempRoot) {
        co_return co_await StoragePaths::appTempRootDirectory();
    }
    PrivateFile::ensureDirectory(*_tempRoot);
    co_return *_tempRoot;
}
