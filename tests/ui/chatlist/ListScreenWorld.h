#pragma once

#include "NavigatorWindow.h"
#include "chat/ChatService.h"
#include "chatlist/ThemedWindow.h"
#include "support/ChatTestWorld.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

// What a list screen test stands on: one signed-in account on the development server, a page
// stack whose conversation pages are stand-ins that keep what they were opened with, and a themed
// window for the screen. Torn down in reverse; the language and theme go back to their defaults.
class ListScreenWorld
{
public:
    ListScreenWorld()
        : _world(std::make_unique<ChatTestWorld>()),
          _device(_world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk"))))
    {
        std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &_device->chat());
        _handle = std::make_unique<ChatSessionHandle>(chat, _device->chat().session());
        _navigator = std::make_unique<NavigatorWindow>(QStringList{QStringLiteral("DialogScreen")});
        ViewRegistry::instance().registerView(QStringLiteral("DialogScreen"),
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_CHATLIST_TEST_DATA "/DialogStandIn.qml")));
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
        _window = themedWindow(*_engine, 420, 720);
    }
    ~ListScreenWorld()
    {
        _page.reset();
        _window.reset();
        _engine.reset();
        _navigator.reset();
        _handle.reset();
        _device.reset();
        _world.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }
    ListScreenWorld(const ListScreenWorld &) = delete;
    ListScreenWorld &operator=(const ListScreenWorld &) = delete;

    ChatTestWorld &world() { return *_world; }
    ChatTestDevice &device() { return *_device; }
    ChatService &chat() { return _device->chat(); }
    MessageStore &store() { return _device->store(); }
    QQuickWindow *window() const { return _window.get(); }
    QQuickItem *page() const { return _page.get(); }
    int depth() const { return _navigator->depth(); }
    QQuickItem *topPage() const { return _navigator->stack()->property("currentItem").value<QQuickItem *>(); }

    // A further account, started.
    std::unique_ptr<ChatTestDevice> otherAccount(const QString &label)
    {
        return _world->network.startedChatDevice(_world->network.createAccount(label));
    }

    // English screenshots in the light theme, Russian ones in the dark theme.
    static void showIn(const QString &language)
    {
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(language == u"en" ? ThemeMode::light : ThemeMode::dark);
    }

    // Shows the screen of that file over this account, with further initial properties, and gives its view-model.
    template<typename ViewModel>
    ViewModel *open(const QString &file, QVariantMap properties = {})
    {
        QQmlComponent component(_engine.get(), QUrl(file));
        properties.insert(QStringLiteral("chat"), QVariant::fromValue(_handle.get()));
        std::unique_ptr<QObject> created(component.createWithInitialProperties(properties));
        if (!created) {
            qWarning() << component.errors();
            return nullptr;
        }
        _page.reset(qobject_cast<QQuickItem *>(created.release()));
        _page->setParentItem(_window->contentItem());
        _page->setSize(_window->size());
        return _page->property("viewModel").template value<ViewModel *>();
    }

private:
    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<ChatSessionHandle> _handle;
    std::unique_ptr<NavigatorWindow> _navigator;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<QQuickItem> _page;
};
