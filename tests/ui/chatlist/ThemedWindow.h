#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

// A window that themes the controls as the program's root does, for screens loaded on their own.
inline std::unique_ptr<QQuickWindow> themedWindow(QQmlEngine &engine, int width, int height)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls.Material\nimport Talvo\n"
                      "Window { visible: true; color: AppTheme.colors.screenBackground\n"
                      "Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                      "Material.primary: AppTheme.colors.primary; Material.accent: AppTheme.colors.primary\n"
                      "Material.background: AppTheme.colors.screenBackground; Material.foreground: AppTheme.colors.bodyLarge }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    window->resize(width, height);
    return window;
}
