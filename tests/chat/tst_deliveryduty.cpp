#include "chat/DeliveryDuty.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Which chat service of a profile delivers: the main window's while no other living process holds
// the profile's lock, never a viewer window's.
class TestDeliveryDuty : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    QString _dataRoot() const { return _dir->filePath(QStringLiteral("data")); }
    ProfileRoots _roots() const { return ProfileRoots(_dataRoot(), _dir->filePath(QStringLiteral("temp"))); }
    QString _lockPath() const { return DeliveryDuty::lockPath(_dataRoot()); }

private Q_SLOTS:
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void aViewerWindowNeverDelivers()
    {
        DeliveryDuty viewer(DeliveryDuty::Role::viewer, _roots());
        QVERIFY(!TestAsync::run(viewer.holds()));
        QVERIFY(!QFile::exists(_lockPath()));
        // Not even while no main window holds the lock.
        DeliveryDuty main(DeliveryDuty::Role::main, _roots());
        QVERIFY(TestAsync::run(main.holds()));
        QVERIFY(!TestAsync::run(viewer.holds()));
    }

    // The next login's service while the last one is still being disposed: one process, one duty.
    void theServicesOfOneProcessShareTheLock()
    {
        auto first = std::make_unique<DeliveryDuty>(DeliveryDuty::Role::main, _roots());
        DeliveryDuty second(DeliveryDuty::Role::main, _roots());
        QVERIFY(TestAsync::run(first->holds()));
        QVERIFY(TestAsync::run(second.holds()));
        first.reset();
        // The lock stays with the service still holding it.
        QLockFile other(_lockPath());
        QVERIFY(!other.tryLock(0));
    }

    void anotherHolderKeepsTheDutyUntilItLetsGo()
    {
        QDir().mkpath(_dataRoot());
        auto other = std::make_unique<QLockFile>(_lockPath());
        QVERIFY(other->tryLock(0));
        DeliveryDuty main(DeliveryDuty::Role::main, _roots());
        QVERIFY(!TestAsync::run(main.holds()));
        QVERIFY(!TestAsync::run(main.holds()));
        other.reset();
        QVERIFY(TestAsync::run(main.holds()));
        // Held until the service goes.
        QLockFile after(_lockPath());
        QVERIFY(!after.tryLock(0));
    }
};

TALVO_TEST_GUILESS_MAIN(TestDeliveryDuty)
#include "tst_deliveryduty.moc"
