/*
 * Starts the desktop program: builds the Qt application, loads the stored settings, registers the
 * QML views under their names and loads the root QML document. Control runs from main() into
 * prepare(), a coroutine that awaits one start-up step after another, and main() blocks on it
 * before any QML is loaded. A failing step is logged and the start goes on, while a root document
 * that cannot be created ends the process with code 1. The window arguments prepare() returns
 * decide whether the root opens with its own defaults or as a remote desktop viewer. Exceptions
 * thrown while an event is delivered are caught in the application object and recorded as crash
 * reports.
 */
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include "chat/bridges/NotificationNativeSyncService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "settings/CallDebugPreferencesStore.h"
#include "settings/ContactCallPrivacyStore.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "settings/ConversationPinStore.h"
#include "settings/DataAndStorageSettingsStore.h"
#include "settings/MediaUsageStore.h"
#include "settings/NotificationPreferencesStore.h"
#include "ui/crash/CrashReportingService.h"
#include "ui/crash/ErrorHooks.h"
#include "ui/onboarding/AccountViews.h"
#include "ui/settings/SettingsViews.h"
#include "ui/tasks/TasksViews.h"
#include "ui/shell/AppWindowArguments.h"
#include "ui/message/LinkPictureProvider.h"
#include "ui/message/VideoPlaybackCopies.h"
#include "ui/remote/RemoteViews.h"
#include "ui/remote/ViewerWindowChannel.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/widgets/RefusingNetworkAccess.h"

// A statically linked QML plugin is referenced by nothing else, so the linker could drop it. The
// macro refers to the plugin class and so keeps the module's registration in the program; a new
// static module needs its own line here.
Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_MessagePlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ConversationPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_RemotePlugin)
Q_IMPORT_QML_PLUGIN(Talvo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ChatListPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ContactsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_RemoteFilesPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_TasksPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_InfoPlugin)

namespace {

// Exceptions that escape an event handler end up here instead of ending the process: they become
// crash reports.
class TalvoApplication final : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    // Qt passes the events it delivers through this function, and its event loop is not made to
    // have exceptions thrown through it, so this is the last place to catch one.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QGuiApplication::notify(receiver, event);
        } catch (...) {
            const QString what = describeException(std::current_exception());
            qCCritical(logBootstrap).noquote() << logLine(QStringLiteral("uncaughtEventError"), {{QStringLiteral("error"), what}});
            CrashReportingService::instance().recordError(what, QStringLiteral("UncaughtEventError"), std::nullopt,
                                                          QString::fromLatin1(receiver->metaObject()->className()));
            // Reports the event as not handled; the event loop then goes on with the next one.
            return false;
        }
    }
};

// On Linux a secondary window is a process of its own, handed its argument text in the environment.
QCoro::Task<QString> linuxWindowArgumentText()
{
    co_return ViewerWindowChannel::takeArgumentText();
}

// One start-up step whose failure is logged and does not stop the start.
QCoro::Task<> step(const QString &name, QCoro::Task<> task)
{
    // An exception thrown inside a coroutine is kept in its task and comes out again at the
    // co_await, which is why the await stands within the try. The step's name is what tells the
    // log lines apart.
    try {
        co_await std::move(task);
    } catch (...) {
        qCCritical(logBootstrap).noquote() << logLine(QStringLiteral("startup stepFailed"),
                                                      {{QStringLiteral("step"), name},
                                                       {QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

// Steps 2 to 6 of the start, in order; never throws.
QCoro::Task<AppWindowArguments> prepare()
{
    // Awaited without step(), because its result is needed as the return value, while step()
    // passes on no result.
    const AppWindowArguments arguments = co_await startWindowArguments(linuxWindowArgumentText);
    // A step's task is created only after the step before it has been awaited to its end, so these
    // steps do not overlap and their order here is the order they run in.
    co_await step(QStringLiteral("crashReports"), CrashReportingService::instance().initialize());
    co_await step(QStringLiteral("callDebugPreferences"), CallDebugPreferencesStore::instance().load());
    co_await step(QStringLiteral("contactCallPrivacy"), ContactCallPrivacyStore::instance().load());
    co_await step(QStringLiteral("conversationNotifications"), ConversationNotificationSettingsStore::instance().load());
    co_await step(QStringLiteral("conversationPins"), ConversationPinStore::instance().load());
    co_await step(QStringLiteral("dataAndStorage"), DataAndStorageSettingsStore::instance().load());
    co_await step(QStringLiteral("mediaUsage"), MediaUsageStore::instance().load());
    co_await step(QStringLiteral("notificationPreferences"), NotificationPreferencesStore::instance().load());
    // Comes after both notification stores have been through load(). A load that failed does not
    // hold it back, so it can also run with stores that could not read their data.
    co_await step(QStringLiteral("notificationNativeSync"), NotificationNativeSyncService::instance().initialize());
    co_await step(QStringLiteral("videoPlaybackCopies"), VideoPlaybackCopies::removeLeftovers());
    co_return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before prepare() is waited for, since the wait needs Qt's event handling. As
    // the first local it is also destroyed last, after the QML engine.
    TalvoApplication app(argc, argv);
    // Qt derives per-application places, such as those of QStandardPaths and QSettings, from these
    // names. They are set before prepare() so that the stores loaded there do not run under other
    // names.
    QGuiApplication::setApplicationName(QStringLiteral("Talvo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Talvo"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TALVO_VERSION));
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; a later
    // call has no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // Runs a nested event loop until the coroutine is done, so events are already delivered here
    // although app.exec() has not been reached.
    const AppWindowArguments arguments = QCoro::waitFor(prepare());
    SoundService::instance().initialize();

    // Ties a view name to its QML document, so that a view can be looked up by name, as is done
    // below for the viewer window. The registrations all precede engine.load(), so the names are
    // known when the root document is built.
    ViewRegistry::instance().registerView(QStringLiteral("DialogScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Conversation/DialogScreen.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("ChatListScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/ChatList/ChatListScreen.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("ContactsScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Contacts/ContactsScreen.qml")));
    ViewRegistry::instance().registerView(
        QStringLiteral("RemoteDesktopFileManagerDialog"),
        QUrl(QStringLiteral("qrc:/Talvo/RemoteFiles/RemoteDesktopFileManagerDialog.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("CallsScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("CallOverlay"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Calls/CallOverlay.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("ConversationNotificationSettingsScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Info/ConversationNotificationSettingsScreen.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("UserProfileScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Info/UserProfileScreen.qml")));

    // QML never reaches the network by itself: pictures of links come through their guarded
    // provider. The factory outlives the engine that uses it.
    RefusingNetworkAccessFactory networkAccess;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Must be set before the engine loads anything, because the engine asks the factory when it
    // needs a network manager and would otherwise use its own.
    engine.setNetworkAccessManagerFactory(&networkAccess);
    LinkPictureProvider::install(engine);
    ErrorHooks::install(engine, CrashReportingService::instance());
    // The root document is a local resource, so load() can report its failure before app.exec() is
    // running, when exit() has no loop to end. The queued connection holds the call back until the
    // loop runs, which then returns 1.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);

    registerAccountViews();
    registerRemoteViews();
    registerSettingsViews();
    registerTasksViews();
    // Stays empty for an ordinary start, so the root keeps its own property defaults. With viewer
    // arguments it names another home view and hands that view the arguments as a map.
    QVariantMap root;
    if (const auto *viewer = arguments.viewer()) {
        // The name has to be registered by now, so this lookup stays below the register calls
        // above.
        root.insert(QStringLiteral("homeView"), ViewRegistry::instance().url(QStringLiteral("RemoteDesktopWindowShell")));
        root.insert(QStringLiteral("homeProperties"), QVariantMap{{QStringLiteral("arguments"), viewer->toJson().toVariantMap()}});
    }
    // Applies to root objects created afterwards, so it has to come before load().
    engine.setInitialProperties(root);
    engine.load(QUrl(QStringLiteral("qrc:/Talvo/TalvoApp.qml")));
    return app.exec();
}
