#pragma once

#include "chat/ChatContext.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The start-up steps that need not hold up sign-in, run one after another beside the background
// bootstrap. Each is timed and logged on talvo.bootstrap; a failing step is logged and the next one
// still runs; a disposed service runs no further step.
class DeferredStartup : public std::enable_shared_from_this<DeferredStartup>
{
public:
    struct Step
    {
        QString name;
        std::function<QCoro::Task<>()> run;
    };

    DeferredStartup(std::shared_ptr<ChatContext> context, QList<Step> steps);

    // The chat service's steps, in their order: "localAvatarStore", "privateContactNotes",
    // "applePush", "androidPush", "appleCallKit", "androidCallPush".
    static QList<Step> chatServiceSteps(std::shared_ptr<ChatContext> context);

    QCoro::Task<> run();

private:
    std::shared_ptr<ChatContext> _context;
    QList<Step> _steps;
};
