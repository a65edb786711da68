#pragma once

#include "platform/Completer.h"

#include <QCoroTask>
#include <QHash>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The place of the window where a step running anywhere asks the user a question of the host's (may
// the caller view and control this screen, may the viewer have its files): the prompt registered
// under the question's name (ViewRegistry) is made here for the person asking and puts itself in the
// window's overlay, over whichever page is on top; its answer goes back to the step. The home screen
// holds the slot, so a question asked from a page pushed over it outlives that page.
//
// Interface thread only. The slot made last is the one that asks. A question has no answer when no
// slot is there, no prompt is registered under its name, or its slot goes while it is open.
class HostPromptSlot : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit HostPromptSlot(QQuickItem *parent = nullptr);
    ~HostPromptSlot() override;

    // Shows the prompt with `peerTitle` and waits for its `answered(int)`.
    static QCoro::Task<std::optional<int>> ask(QString name, QString peerTitle);

private Q_SLOTS:
    void _answered(int answer);

private:
    // The prompt made here, not yet open; null when it cannot be made.
    QObject *_make(const QString &name, const QString &peerTitle);

    QHash<QObject *, Completer<std::optional<int>>> _waiting;
};
