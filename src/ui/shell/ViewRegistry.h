#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The QML files that other parts of the program provide for the shell's pages and slots, by name:
// "CallsScreen", "DialogScreen", "RemoteDesktopViewerScreen", "RemoteDesktopWindowShell",
// "ChatListScreen", "ContactsScreen", "TasksScreen", "SettingsScreen", "CallOverlay",
// "RemoteDesktopHostBanner", "OnboardingScreen", and the prompts. A part registers its file once at
// start; a slot with nothing registered shows its placeholder.
//
// One process-wide instance on the interface thread.
class ViewRegistry final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ViewRegistry &instance();
    static ViewRegistry *create(QQmlEngine *, QJSEngine *);

    // Replaces an earlier registration of the name; an empty address removes it.
    void registerView(const QString &name, const QUrl &file);

    // The registered file, or an empty address.
    Q_INVOKABLE QUrl url(const QString &name) const { return _views.value(name); }
    Q_INVOKABLE bool has(const QString &name) const { return _views.contains(name); }

Q_SIGNALS:
    void changed();

private:
    ViewRegistry() = default;

    QHash<QString, QUrl> _views;
};
