/*
 * Brings the program from bare application object to loaded root window. build() first runs the
 * asynchronous steps of prepare() to their end, then registers the views, configures the engine
 * and loads TalvoApp.qml, in that order, because the QML may read the stores and look views up by
 * name as soon as it loads. The window arguments that prepare() returns decide whether the root
 * window shows its usual content or a remote viewer. A failed step is only logged, while a root
 * window that cannot be created ends the program with code 1.
 */
#include "ui/ApplicationRoot.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include "chat/bridges/NotificationNativeSyncService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "platform/FreedMemory.h"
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
#include "ui/message/LinkPictureProvider.h"
#include "ui/message/VideoPlaybackCopies.h"
#include "ui/onboarding/AccountViews.h"
#include "ui/remote/RemoteViews.h"
#include "ui/remote/ViewerWindowChannel.h"
#include "ui/remote/ViewerWindowPacing.h"
#include "ui/settings/SettingsViews.h"
#include "ui/shell/AppWindowArguments.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/tasks/TasksViews.h"
#include "ui/widgets/FrameCost.h"

// A statically linked QML module is registered only if something refers to its plugin, otherwise
// the linker may drop it and the import fails at run time. A new static module needs its own line
// here, at global scope, since the macro does not work inside a namespace.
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
Q_IMPORT_QML_PLUGIN(Talvo_AboutPlugin)

namespace {

// On Linux a secondary window is a process of its own, handed its argument text in the environment.
QCoro::Task<QString> linuxWindowArgumentText()
{
    // Nothing is awaited; this is a coroutine only to have the Task-returning form in which
    // prepare() hands it over.
    co_return ViewerWindowChannel::takeArgumentText();
}

// One start-up step whose failure is logged and does not stop the start.
QCoro::Task<> step(const QString &name, QCoro::Task<> task)
{
    try {
        // Awaiting rethrows the failure stored in the task, which is what the catch sees. The name
        // is held by reference across this suspension, so callers must await step() in the same
        // expression that creates the name, as prepare() does.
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
    // The function is passed uncalled, so the argument text is taken only if startWindowArguments
    // asks for it.
    const AppWindowArguments arguments = co_await startWindowArguments(linuxWindowArgumentText);
    // A QCoro task starts running as soon as it is created, so awaiting each step in its own
    // statement is what keeps them in sequence. Collecting the tasks first and awaiting them later
    // would let them overlap.
    co_await step(QStringLiteral("crashReports"), CrashReportingService::instance().initialize());
    co_await step(QStringLiteral("callDebugPreferences"), CallDebugPreferencesStore::instance().load());
    co_await step(QStringLiteral("contactCallPrivacy"), ContactCallPrivacyStore::instance().load());
    co_await step(QStringLiteral("conversationNotifications"), ConversationNotificationSettingsStore::instance().load());
    co_await step(QStringLiteral("conversationPins"), ConversationPinStore::instance().load());
    co_await step(QStringLiteral("dataAndStorage"), DataAndStorageSettingsStore::instance().load());
    co_await step(QStringLiteral("mediaUsage"), MediaUsageStore::instance().load());
    co_await step(QStringLiteral("notificationPreferences"), NotificationPreferencesStore::instance().load());
    // Starts only after the notification preferences have finished loading, whether that succeeded
    // or failed.
    co_await step(QStringLiteral("notificationNativeSync"), NotificationNativeSyncService::instance().initialize());
    co_await step(QStringLiteral("videoPlaybackCopies"), VideoPlaybackCopies::removeLeftovers());
    co_return arguments;
}

} // namespace

// The names are lookup keys and must match what callers pass to ViewRegistry; the URLs point into
// resources compiled into the program, so moving a QML file to another module means changing its
// URL here.
void ApplicationRoot::registerViews()
{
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
    ViewRegistry::instance().registerView(QStringLiteral("GroupCallRoomScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Calls/GroupCallRoomScreen.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("ConversationNotificationSettingsScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Info/ConversationNotificationSettingsScreen.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("ConversationInfoScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Info/ConversationInfoScreen.qml")));
    ViewRegistry::instance().registerView(QStringLiteral("UserProfileScreen"),
                                          QUrl(QStringLiteral("qrc:/Talvo/Info/UserProfileScreen.qml")));
    registerAccountViews();
    registerRemoteViews();
    registerSettingsViews();
    registerTasksViews();
}

std::unique_ptr<ApplicationRoot> ApplicationRoot::build()
{
    // Qt builds its standard data and settings locations from these two names, so they are set
    // before prepare() loads any store.
    QGuiApplication::setApplicationName(QStringLiteral("Talvo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Talvo"));
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    FreedMemory::keepLargeBlocksApart();

    // Blocks until every step is done, but in a nested event loop, so timers and other events are
    // still delivered meanwhile.
    const AppWindowArguments arguments = QCoro::waitFor(prepare());
    SoundService::instance().initialize();
    registerViews();

    // The constructor is private, which rules out std::make_unique. Being on the heap also keeps
    // the engine and the factory at fixed addresses when the pointer is returned.
    std::unique_ptr<ApplicationRoot> root(new ApplicationRoot);
    QQmlApplicationEngine &engine = root->_engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The engine keeps this pointer without owning the factory. It is set before load() so that no
    // network manager is created without it.
    engine.setNetworkAccessManagerFactory(&root->_networkAccess);
    LinkPictureProvider::install(engine);
    ErrorHooks::install(engine, CrashReportingService::instance());
    // load() runs before the event loop, where a direct exit() would have no effect. The queued
    // call waits until the loop is running and then ends it with 1.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);

    QVariantMap properties;
    // Only a viewer window gets properties. Otherwise the map stays empty and TalvoApp.qml keeps
    // its own defaults.
    if (const auto *viewer = arguments.viewer()) {
        ViewerWindowPacing::drawWithoutIdleTime();
        // The URL is looked up by name, so registerViews() must already have run.
        properties.insert(QStringLiteral("homeView"), ViewRegistry::instance().url(QStringLiteral("RemoteDesktopWindowShell")));
        properties.insert(QStringLiteral("homeProperties"), QVariantMap{{QStringLiteral("arguments"), viewer->toJson().toVariantMap()}});
    }
    // Initial properties apply only to objects loaded afterwards, so this has to precede load().
    engine.setInitialProperties(properties);
    engine.load(QUrl(QStringLiteral("qrc:/Talvo/TalvoApp.qml")));
    // The window is exposed, and its scene graph set up, once the event loop runs.
    FrameCost::instance().watch(root->window());
    return root;
}

QQuickWindow *ApplicationRoot::window() const
{
    const auto roots = _engine.rootObjects();
    // Only the first root object counts, and the cast gives null as well when that object is not a
    // QQuickWindow.
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}
