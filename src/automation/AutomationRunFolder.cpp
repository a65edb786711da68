/*
 * Keeps the files of an automation run on disk: a state and a report per role, replaced as a
 * whole, and a trace that grows line by line. The path methods turn a role into a file name, and
 * the writers push their bytes to the device before they return. Another role's progress is read
 * back from its state file, which is why that file must never be seen half written. The JSON
 * writers expect ensureDirectories() to have been called, while the trace creates its own folder.
 */
#include "automation/AutomationRunFolder.h"

#include "automation/AutomationTimestamp.h"
#include "platform/FileSystemException.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

const QString stateFolder = QStringLiteral("state");
const QString reportsFolder = QStringLiteral("reports");

// QFile may hold bytes back in its buffer, so flush() first hands them to the system and fsync()
// then waits for the device. The order matters, as fsync() knows nothing of bytes still in the
// buffer. A short write counts as a failure too.
void writeFlushed(QFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        throw FileSystemException(QStringLiteral("Cannot write: ") + file.errorString(), file.fileName());
    }
}

} // namespace

AutomationRunFolder::AutomationRunFolder(QString rootDir, QString role)
    : _rootDir(std::move(rootDir)), _role(std::move(role))
{}

// With the root "/tmp/run", the folder "state" and a role "caller" that is left as it is by the
// segment rule, this gives "/tmp/run/state/caller.json".
QString AutomationRunFolder::_fileName(const QString &folder, const QString &role) const
{
    return _rootDir + u'/' + folder + u'/' + StoragePaths::safeStoragePathSegment(role) + QStringLiteral(".json");
}

QString AutomationRunFolder::statePath(const QString &role) const
{
    return _fileName(stateFolder, role);
}

QString AutomationRunFolder::reportPath(const QString &role) const
{
    return _fileName(reportsFolder, role);
}

QString AutomationRunFolder::tracePath() const
{
    return _rootDir + u'/' + StoragePaths::safeStoragePathSegment(_role) + QStringLiteral(".trace.log");
}

void AutomationRunFolder::ensureDirectories() const
{
    for (const QString &folder : {stateFolder, reportsFolder}) {
        const QString path = _rootDir + u'/' + folder;
        // mkpath() also succeeds when the folder is already there, so this may be called again at
        // any stage of a run.
        if (!QDir().mkpath(path)) {
            throw FileSystemException(QStringLiteral("Cannot create the run folder"), path);
        }
    }
}

void AutomationRunFolder::writeState(const OrderedJsonObject &state) const
{
    writeJsonAtomically(statePath(_role), state);
}

void AutomationRunFolder::writeReport(const OrderedJsonObject &report) const
{
    writeJsonAtomically(reportPath(_role), report);
}

void AutomationRunFolder::writeJsonAtomically(const QString &path, const OrderedJsonObject &object)
{
    // Lies beside the target, because rename(2) cannot move a file from one file system to
    // another.
    const QString temporary = path + QStringLiteral(".tmp");
    {
        // The inner block closes the file before the rename. A failed write leaves by exception
        // from here, so the target keeps its previous content.
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw FileSystemException(QStringLiteral("Cannot open: ") + file.errorString(), temporary);
        }
        writeFlushed(file, object.toIndentedJson(2));
    }
    // rename(2) replaces the old file in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        // Read before the temporary file is removed, since that call may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        throw FileSystemException(QStringLiteral("Cannot replace: ") + reason, path);
    }
}

void AutomationRunFolder::appendTrace(const QString &text) const
{
    const QString path = tracePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw FileSystemException(QStringLiteral("Cannot create the trace folder"), path);
    }
    // Opened and closed for each line, so no handle stays open between lines, and append mode puts
    // the text after what is already there.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw FileSystemException(QStringLiteral("Cannot open: ") + file.errorString(), path);
    }
    writeFlushed(file, (u'[' + AutomationTimestamp::now() + QStringLiteral("] ") + text + u'\n').toUtf8());
}

// A caller can wait for another role by calling this again and again: a role that has not written
// yet gives nullopt and not an error. Text that does not parse yields a null document, which
// isObject() turns down in the same way.
std::optional<QJsonObject> AutomationRunFolder::readRoleState(const QString &role) const
{
    QFile file(statePath(role));
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot read: ") + file.errorString(), file.fileName());
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}
