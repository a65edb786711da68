#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The system's way of handing one file to another place the user chooses, with a line of text
// that goes along where the target takes one. Completes when the user finished or cancelled;
// throws when the hand-over failed.
class ShareSheet
{
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<> shareFile(QString path, QString text) = 0;
};

// Several files at once, or text alone: what sharing a set of messages hands over.
class MultiShareSheet
{
public:
    virtual ~MultiShareSheet() = default;
    // The files in this order, with the text going along where the target takes one (none when
    // empty). Completes when the user finished or cancelled; throws when the hand-over failed.
    virtual QCoro::Task<> shareFiles(QStringList paths, QString text) = 0;
    virtual QCoro::Task<> shareText(QString text) = 0;
};
