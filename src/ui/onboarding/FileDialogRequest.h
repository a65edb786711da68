#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// Asks the page's own file dialog (QML) for a file and waits for the answer: the page opens its
// dialog on `requested` and calls answer() with the chosen file, or with an empty address when the
// user cancelled. One question at a time; a new one answers the previous one with nothing.
class FileDialogRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a view-model")

public:
    explicit FileDialogRequest(QObject *parent = nullptr);
    ~FileDialogRequest() override;

    // The chosen local file, or nothing.
    QCoro::Task<std::optional<QString>> ask(QStringList nameFilters, QString suggestedName = {});

    Q_INVOKABLE void answer(const QUrl &file);

Q_SIGNALS:
    void requested(const QStringList &nameFilters, const QString &suggestedName);

private:
    std::function<void(std::optional<QString>)> _answer;
};
