#include "support/TestRegistry.h"
#include "ui/remote/ViewerWindowPacing.h"

#include <QEvent>
#include <QTest>
#include <QWindow>

namespace {

constexpr char idleTimeVariable[] = "QT_QPA_UPDATE_IDLE_TIME";

// A window that notes the redraws it was asked for and got.
class RedrawWindow : public QWindow
{
public:
    int redraws = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            ++redraws;
        }
        return QWindow::event(event);
    }
};

} // namespace

// A viewer window draws a new remote frame as soon as it asks to, not after Qt's idle time.
class TestViewerWindowPacing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First: Qt reads the idle time once, at the first redraw a window of the process asks for.
    void aRedrawAskedForComesWithoutWaiting()
    {
        qunsetenv(idleTimeVariable);
        ViewerWindowPacing::drawWithoutIdleTime();
        RedrawWindow window;
        window.resize(64, 48);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const int before = window.redraws;

        window.requestUpdate();
        // The events already due, without sleeping: an idle time would still be running.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        QCOMPARE(window.redraws, before + 1);
        qunsetenv(idleTimeVariable);
    }

    void theUsersOwnIdleTimeStays_data()
    {
        QTest::addColumn<QByteArray>("own");
        QTest::newRow("longer") << QByteArray("7");
        QTest::newRow("empty") << QByteArray("");
    }

    void theUsersOwnIdleTimeStays()
    {
        QFETCH(QByteArray, own);
        qputenv(idleTimeVariable, own);

        ViewerWindowPacing::drawWithoutIdleTime();

        QVERIFY(qEnvironmentVariableIsSet(idleTimeVariable));
        QCOMPARE(qgetenv(idleTimeVariable), own);
        qunsetenv(idleTimeVariable);
    }
};

TALVO_TEST_MAIN(TestViewerWindowPacing)

#include "tst_viewerwindowpacing.moc"
