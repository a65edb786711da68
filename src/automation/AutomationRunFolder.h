#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The shared run folder of one role: "state" and "reports" hold one JSON file per role, the folder
// itself the role's trace. A role becomes a file name only as one safe path segment.
//
// Writes run to completion on the calling thread one after another, so a later write never
// overtakes an earlier one; a failed write fails its caller and leaves the next one free to run.
class AutomationRunFolder
{
public:
    AutomationRunFolder(QString rootDir, QString role);

    QString statePath(const QString &role) const;
    QString reportPath(const QString &role) const;
    QString tracePath() const;
    const QString &role() const { return _role; }

    // Creates "state" and "reports" with any missing parents. Throws FileSystemException.
    void ensureDirectories() const;
    void writeState(const OrderedJsonObject &state) const;
    void writeReport(const OrderedJsonObject &report) const;
    // Appends "[time stamp] text" and a line feed, flushed. Throws FileSystemException.
    void appendTrace(const QString &text) const;
    // Another role's state: none without a file, or for text that is not a JSON object. Other read
    // failures are thrown.
    std::optional<QJsonObject> readRoleState(const QString &role) const;

    // The pretty JSON text written to ".tmp", flushed and renamed over `path`, so that a reader sees
    // the previous or the new complete file. Throws FileSystemException.
    static void writeJsonAtomically(const QString &path, const OrderedJsonObject &object);

private:
    QString _fileName(const QString &folder, const QString &role) const;

    QString _rootDir;
    QString _role;
};
