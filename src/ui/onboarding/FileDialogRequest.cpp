/*
 * Turns a dialog driven by signals into a question that can be awaited: ask() waits until
 * answer(), a newer ask() or the destructor runs the stored callback.
 */
#include "ui/onboarding/FileDialogRequest.h"

#include "platform/Completer.h"

FileDialogRequest::FileDialogRequest(QObject *parent) : QObject(parent) {}

FileDialogRequest::~FileDialogRequest()
{
    if (_answer) {
        std::exchange(_answer, {})(std::nullopt);
    }
}

QCoro::Task<std::optional<QString>> FileDialogRequest::ask(QStringList nameFilters, QString suggestedName)
{
    if (_answer) {
        // The slot is emptied before the callback runs, so a second answer finds nothing to call.
        std::exchange(_answer, {})(std::nullopt);
    }
    Completer<std::optional<QString>> answer;
    // Stored before the signal, so that a page answering at once is heard.
    _answer = [answer](std::optional<QString> path) mutable { answer.complete(std::move(path)); };
    Q_EMIT requested(nameFilters, suggestedName);
    co_return co_await answer;
}

void FileDialogRequest::answer(const QUrl &file)
{
    if (!_answer) {
        return;
    }
    std::optional<QString> path;
    if (file.isLocalFile()) {
        path = file.toLocalFile();
    }
    std::exchange(_answer, {})(path);
}
