#include "server/MediaEndpoint.h"
#include "support/TestTls.h"

#include <QCoreApplication>
#include <QTest>

class TestMediaEndpoint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serves()
    {
        MediaEndpoint endpoint([](const QString &t) { return t == QLatin1String("tok"); });
        QVERIFY(endpoint.listenTls() != 0);
        endpoint.addMedia("hello", "text/plain");
        qInfo() << endpoint.baseUrl();
        if (qEnvironmentVariableIsSet("HOLD")) {
            QTest::qWait(60000);
        }
    }
};

QTEST_GUILESS_MAIN(TestMediaEndpoint)
#include "tst_mediaendpoint.moc"
