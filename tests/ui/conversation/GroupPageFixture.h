#pragma once

#include "chat/ChatService.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QTest>

#include <memory>

// A signed-in chat device on the development server, a group it belongs to and the page's
// view-model over that group, torn down in reverse order.
struct GroupPageFixture
{
    std::unique_ptr<ChatTestWorld> world;
    std::unique_ptr<ChatTestDevice> device;
    std::unique_ptr<ChatSessionHandle> handle;
    std::unique_ptr<DialogScreenViewModel> page;
    qint64 conversation = 0;

    void startDevice()
    {
        world = std::make_unique<ChatTestWorld>();
        device = world->network.startedChatDevice(world->network.createAccount(QStringLiteral("Desk")));
        std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &device->chat());
        handle = std::make_unique<ChatSessionHandle>(chat, device->chat().session());
    }

    qint64 createGroup(const QString &title)
    {
        const qint64 id = world->network.server()
                              .store()
                              .conversations()
                              .createGroup(devserver::ServerConversation::group, title, 999'999, {device->uin().toLongLong()})
                              .id;
        TestAsync::run(device->chat().syncConversationRoster());
        return id;
    }

    // Opens the page and waits until it has read its conversation; false when it never did.
    bool openPage(qint64 id)
    {
        conversation = id;
        page = std::make_unique<DialogScreenViewModel>();
        page->setProperty("chat", QVariant::fromValue(handle.get()));
        page->setProperty("conversationId", id);
        page->setProperty("title", QStringLiteral("Team"));
        page->setProperty("selfUin", device->uin());
        page->start();
        return QTest::qWaitFor([this] { return page->names().conversation.has_value(); });
    }

    void reset()
    {
        page.reset();
        handle.reset();
        device.reset();
        world.reset();
    }
};
