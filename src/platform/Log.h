#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(logBootstrap)
Q_DECLARE_LOGGING_CATEGORY(logChat)
Q_DECLARE_LOGGING_CATEGORY(logCall)
Q_DECLARE_LOGGING_CATEGORY(logE2e)
Q_DECLARE_LOGGING_CATEGORY(logMedia)
Q_DECLARE_LOGGING_CATEGORY(logGroupCall)
Q_DECLARE_LOGGING_CATEGORY(logRd)
Q_DECLARE_LOGGING_CATEGORY(logRdWindow)
Q_DECLARE_LOGGING_CATEGORY(logSound)
Q_DECLARE_LOGGING_CATEGORY(logCrash)
Q_DECLARE_LOGGING_CATEGORY(logAutomation)
Q_DECLARE_LOGGING_CATEGORY(logStorage)

using LogField = std::pair<QString, QVariant>;

// One log line: an event word followed by name=value fragments, e.g. "connect host=h port=4443".
// Line breaks, other control characters and text direction marks in any part are written as escapes
// (\n, \x1b, \u202e; a backslash as \\), so that a server's or peer's text cannot start a line of
// its own or hide what follows it.
QString logLine(const QString &event, std::initializer_list<LogField> fields = {});

// A text escaped as logLine escapes each part, for lines of another fixed form.
QString logText(const QString &text);
