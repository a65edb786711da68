#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the log lines written while it lives (one at a time), by category; nothing reaches the
// console meanwhile.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines of a category ("talvo.call"), oldest first.
    QStringList lines(const QString &category) const;
    // Those of the category that start with the text.
    QStringList linesStartingWith(const QString &category, const QString &start) const;
    void clear() { _lines.clear(); }

private:
    static void _handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QList<std::pair<QString, QString>> _lines;
    QtMessageHandler _previous = nullptr;
};
