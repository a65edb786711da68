#pragma once

#include "chat/ChatService.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

// A view of the calls module in a window of its own, filling it; `item` is null and `error` says
// why when it did not load.
struct ShownView
{
    ShownView(const QString &url, const QVariantMap &properties, QSize size)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(size);
        window.show();
        QQmlComponent component(&engine, QUrl(url));
        created.reset(component.isReady() ? component.createWithInitialProperties(properties) : nullptr);
        item = qobject_cast<QQuickItem *>(created.get());
        if (!item) {
            error = component.errorString();
            return;
        }
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> created;
    QQuickItem *item = nullptr;
    QString error;
};

inline std::unique_ptr<ChatSessionHandle> handleOf(ChatTestDevice &device)
{
    // The device owns its chat service; the handle only points at it.
    std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &device.chat());
    return std::make_unique<ChatSessionHandle>(chat, device.chat().session());
}

// The state of the device's active call; outgoing, the default, when it has none.
inline ActiveCallState callStateOf(ChatTestDevice &device)
{
    return device.chat().activeCall().value_or(ActiveCallSession{}).state;
}

// Two started accounts of one development server and their private conversation, the first
// one's chat service behind a session handle.
struct TwoAccounts
{
    std::unique_ptr<ChatTestWorld> world = std::make_unique<ChatTestWorld>();
    std::unique_ptr<ChatTestDevice> caller =
        world->network.startedChatDevice(world->network.createAccount(QStringLiteral("Ann")));
    std::unique_ptr<ChatTestDevice> callee =
        world->network.startedChatDevice(world->network.createAccount(QStringLiteral("Bo")));
    qint64 conversation = TestAsync::run(caller->chat().startPm(callee->uin().toLongLong())).conversationId;
    std::unique_ptr<ChatSessionHandle> handle = handleOf(*caller);

    ~TwoAccounts()
    {
        handle.reset();
        caller.reset();
        callee.reset();
        world.reset();
    }
};
