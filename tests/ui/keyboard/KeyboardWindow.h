#pragma once

#include "ShellFixture.h"
#include "support/ChatTestNetwork.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QList>
#include <QString>

#include <memory>

// The program's own window, every page registered, signed in to a fresh account ("Desk") and active
// on the home screen, with what a keyboard walk needs: Ann, a contact whose private conversation
// holds her message, Desk's reply and a task for Desk, and a call with her in the calls history;
// Boris, a second contact with a conversation and an older call.
class KeyboardWindow
{
public:
    KeyboardWindow();
    ~KeyboardWindow();
    KeyboardWindow(const KeyboardWindow &) = delete;
    KeyboardWindow &operator=(const KeyboardWindow &) = delete;

    // Whether the window got that far; the reason was logged when not.
    bool ready() const { return _window != nullptr; }
    QQuickWindow *window() const { return _window; }
    ShellFixture &world() { return *_world; }
    ChatTestDevice &ann() { return *_ann; }
    ChatTestDevice &boris() { return *_boris; }
    qint64 conversationId() const { return _conversationId; }
    qint64 annMessageId() const { return _annMessageId; }
    QString callId() const { return QStringLiteral("call-ann-1"); }

    // The first visible item so named, or null.
    QQuickItem *item(const QString &objectName) const;
    // The first object so named, item or not (a dialog), shown or not; or null.
    QObject *object(const QString &objectName) const;
    // The dialogs, sheets and menus open now.
    QList<QObject *> openPopups() const;
    // Whether the keyboard is in something over the page: a popup (the system's file dialog among
    // them) or the message overlay.
    bool overlayHasKeyboard() const;
    // Whether every open popup has finished opening.
    bool popupsSettled() const;
    // The item with the window's keyboard, or null.
    QQuickItem *focused() const { return _window->activeFocusItem(); }
    // The nearest named item from the one with the keyboard up: where the keyboard is, for messages.
    QString focusedName() const;
    // The page stack's depth and top page.
    int depth() const;
    QQuickItem *topPage() const;
    // Shows the home screen's tab (HomeViewModel's numbering) once its screen is built.
    bool selectTab(int tab);
    // Opens Ann's conversation over the home screen, waiting for its page and its messages.
    bool openConversation();
    // Back to the home screen's Chats tab with nothing open over it and no query in its search.
    void reset();

private:
    QQuickItem *_root() const;

    std::unique_ptr<ShellFixture> _world;
    std::unique_ptr<ChatTestDevice> _ann;
    std::unique_ptr<ChatTestDevice> _boris;
    qint64 _conversationId = 0;
    qint64 _annMessageId = 0;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow *_window = nullptr;
};
