#pragma once

#include "chat/ChatService.h"
#include "chatlist/ThemedWindow.h"
#include "support/ChatTestWorld.h"
#include "support/QmlTestSupport.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// What an info page test stands on: the user's account on the development server, further
// accounts on demand, and a themed window for a page or dialog. Torn down in reverse; the language
// and theme go back to their defaults.
class InfoWorld
{
public:
    InfoWorld()
        : _world(std::make_unique<ChatTestWorld>()),
          _device(_world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Olga"))))
    {
        std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &_device->chat());
        _handle = std::make_unique<ChatSessionHandle>(chat, _device->chat().session());
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
        _window = themedWindow(*_engine, 420, 720);
    }
    ~InfoWorld()
    {
        _shown.reset();
        _window.reset();
        _engine.reset();
        _handle.reset();
        _others.clear();
        _device.reset();
        _world.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }
    InfoWorld(const InfoWorld &) = delete;
    InfoWorld &operator=(const InfoWorld &) = delete;

    ChatTestWorld &world() { return *_world; }
    ChatTestDevice &device() { return *_device; }
    ChatService &chat() { return _device->chat(); }
    ChatSessionHandle *handle() const { return _handle.get(); }
    QString uin() const { return _device->uin(); }
    QQuickWindow *window() const { return _window.get(); }
    devserver::DevServer &server() { return _world->network.server(); }
    QQuickItem *item(const QString &name) const { return QmlTestSupport::findItem(_window.get(), name); }

    // A further account, started; it lives as long as the world.
    ChatTestDevice &otherAccount(const QString &label)
    {
        _others.push_back(_world->network.startedChatDevice(_world->network.createAccount(label)));
        return *_others.back();
    }

    // English screenshots in the light theme, Russian ones in the dark theme.
    static void showIn(const QString &language)
    {
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(language == u"en" ? ThemeMode::light : ThemeMode::dark);
    }

    // Creates the file's object with these properties (and the chat handle as "chat") over the window.
    QObject *show(const QString &file, QVariantMap properties)
    {
        properties.insert(QStringLiteral("chat"), QVariant::fromValue(_handle.get()));
        QQmlComponent component(_engine.get(), QUrl(file));
        if (component.isError()) {
            qWarning() << component.errors();
            return nullptr;
        }
        _shown.reset(component.createWithInitialProperties(properties));
        if (!_shown) {
            qWarning() << component.errors();
            return nullptr;
        }
        if (auto *item = qobject_cast<QQuickItem *>(_shown.get())) {
            item->setParentItem(_window->contentItem());
            item->setSize(_window->size());
        } else {
            _shown->setProperty("parent", QVariant::fromValue(_window->contentItem()));
        }
        return _shown.get();
    }

    void click(QQuickItem *item) const
    {
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private:
    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::vector<std::unique_ptr<ChatTestDevice>> _others;
    std::unique_ptr<ChatSessionHandle> _handle;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<QObject> _shown;
};
