// The Settings tab: from the switch to it (the page made and shown) until the first frame that
// shows its rows, with the profile lookup it starts left running, beside a page of 22 fixed
// settings rows opened the same way in the same run. Target: under 50 ms. Run in a Release build
// under Xvfb (the xcb platform draws what a user sees).
#include "chat/ChatService.h"
#include "support/ChatTestWorld.h"
#include "ui/settings/SettingsViews.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <iostream>

Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_SettingsPlugin)

namespace {

// The baseline: the same page frame and row type, 22 rows with nothing to load.
const QByteArray fixedRowsPage = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Settings
Page {
    // The window's size: the page's own size hint would follow its wrapped rows' widths.
    implicitWidth: 420
    implicitHeight: 760
    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader { title: "Fixed" }
    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0
            Repeater {
                model: 22
                SettingsRow { required property int index; iconText: "\ue88e"; title: "Row " + index; subtitle: "A fixed row." }
            }
        }
    }
}
)";

struct World
{
    ChatTestWorld chat;
    std::unique_ptr<ChatTestDevice> device;
    std::unique_ptr<ChatSessionHandle> handle;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlComponent> settings;
    std::unique_ptr<QQmlComponent> fixed;
};
World *world = nullptr;

// Shows the component's page in the window and waits for the frame that draws it.
void openUntilDrawn(benchmark::State &state, QQmlComponent &component, const QVariantMap &properties)
{
    QSignalSpy swapped(world->window.get(), &QQuickWindow::frameSwapped);
    for (auto _ : state) {
        const int before = swapped.count();
        QObject *made = component.createWithInitialProperties(properties);
        auto *page = qobject_cast<QQuickItem *>(made);
        if (!page) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        page->setParentItem(world->window->contentItem());
        page->setSize(world->window->size());
        while (swapped.count() == before) {
            if (!swapped.wait(10'000)) {
                state.SkipWithError("no frame");
                return;
            }
        }
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_SettingsTab_FirstFrame(benchmark::State &state)
{
    openUntilDrawn(state, *world->settings,
                   {{QStringLiteral("chat"), QVariant::fromValue(world->handle.get())},
                    {QStringLiteral("shell"), QVariant::fromValue<QObject *>(nullptr)}});
}

void BM_FixedRowsPage_FirstFrame(benchmark::State &state)
{
    openUntilDrawn(state, *world->fixed, {});
}

BENCHMARK(BM_SettingsTab_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FixedRowsPage_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    World w;
    world = &w;
    w.device = w.chat.network.startedChatDevice(w.chat.network.createAccount(QStringLiteral("Bench")));
    std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &w.device->chat());
    w.handle = std::make_unique<ChatSessionHandle>(chat, w.device->chat().session());
    registerSettingsViews();
    w.engine.addImportPath(QStringLiteral("qrc:/"));
    w.window = std::make_unique<QQuickWindow>();
    w.window->resize(420, 760);
    w.window->show();
    w.settings = std::make_unique<QQmlComponent>(&w.engine, QUrl(QStringLiteral("qrc:/Talvo/Settings/SettingsScreen.qml")));
    w.fixed = std::make_unique<QQmlComponent>(&w.engine);
    w.fixed->setData(fixedRowsPage, QUrl(QStringLiteral("qrc:/bench/FixedRowsPage.qml")));
    if (!w.settings->isReady() || !w.fixed->isReady()) {
        std::cerr << qPrintable(w.settings->errorString() + w.fixed->errorString()) << std::endl;
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Lookups the pages started end before the service goes.
    QTest::qWait(500);
    w.settings.reset();
    w.fixed.reset();
    w.window.reset();
    w.handle.reset();
    w.device.reset();
    return 0;
}
