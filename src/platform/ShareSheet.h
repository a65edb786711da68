#pragma once

#include <QCoroTask>
#include <QString>

// The system's way of handing one file to another place the user chooses, with a line of text
// that goes along where the target takes one. Completes when the user finished or cancelled;
// throws when the hand-over failed.
class ShareSheet
{
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<> shareFile(QString path, QString text) = 0;
};
