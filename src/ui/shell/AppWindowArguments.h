#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// The main window's arguments: none.
struct MainAppWindowArguments
{
    QJsonObject toJson() const { return {}; }
    friend bool operator==(const MainAppWindowArguments &, const MainAppWindowArguments &) = default;
};

// What a remote desktop viewer window runs with. Immutable.
struct RemoteDesktopViewerWindowArguments
{
    // The private conversation with the host account; 0 when the text had none.
    qint64 conversationId = 0;
    // The host's display name; "" when the text had none.
    QString peerName;
    std::optional<QString> profileRoot;
    std::optional<QString> profileName;

    // The four keys, nulls included, and no "type".
    QJsonObject toJson() const;
    // Throws FormatException when a key holds a value of another JSON type.
    static RemoteDesktopViewerWindowArguments fromJson(const QJsonObject &json);

    friend bool operator==(const RemoteDesktopViewerWindowArguments &,
                           const RemoteDesktopViewerWindowArguments &) = default;
};

// The arguments the multi-window facility handed this process's window: the main window's or a
// remote desktop viewer's. Decided once at start-up.
class AppWindowArguments
{
public:
    AppWindowArguments() = default;
    AppWindowArguments(RemoteDesktopViewerWindowArguments viewer) : _value(std::move(viewer)) {}

    // A blank text is the main window; otherwise the text must be a JSON object (FormatException
    // "Window arguments must be a JSON object." else) whose "type", "main" when missing or null,
    // selects the viewer only when it is exactly "remote_desktop_viewer". A malformed text or a
    // key of the wrong JSON type throws FormatException.
    static AppWindowArguments fromEncoded(const QString &text);

    // The viewer's arguments, or none for the main window.
    const RemoteDesktopViewerWindowArguments *viewer() const
    {
        return std::get_if<RemoteDesktopViewerWindowArguments>(&_value);
    }
    QJsonObject toJson() const;

    friend bool operator==(const AppWindowArguments &, const AppWindowArguments &) = default;

private:
    std::variant<MainAppWindowArguments, RemoteDesktopViewerWindowArguments> _value;
};

// The multi-window facility's answer for this process: its window's argument text. On Linux there
// are no secondary windows, so it is empty; tests hand in their own.
using WindowArgumentText = std::function<QCoro::Task<QString>()>;

// The arguments of this process's window; any failure (no facility, a failed read, a malformed
// text) means the main window. For a viewer window the profile overrides are in force on return,
// before anything touches the disk.
QCoro::Task<AppWindowArguments> startWindowArguments(WindowArgumentText readText);
