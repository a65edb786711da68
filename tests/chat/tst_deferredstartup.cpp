/*
 * Runs start-up steps in order and checks that one which throws is logged without stopping those
 * after it. The fixture builds a fresh profile, store and context for each test, and _startup()
 * makes a service of three steps, the second of which fails. The steps write their names into a
 * list owned by the test, so that list has to outlive the run. The other tests cover a context
 * disposed beforehand and the names and order of the real steps.
 */
#include "chat/DeferredStartup.h"
#include "support/LogCapture.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QTest>

namespace {

// The name is a value, not a reference, because a coroutine keeps its parameters in its own frame;
// a reference to the lambda's temporary string could dangle after a suspension.
QCoro::Task<> recordStep(QStringList *ran, QString name)
{
    ran->append(name);
    co_return;
}

QCoro::Task<> failingStep(QStringList *ran, QString name)
{
    ran->append(name);
    throw std::runtime_error("avatar state unreadable");
    // Never reached, but its presence makes the function a coroutine. The exception is therefore
    // kept in the returned task and appears when that is awaited, not at the call.
    co_return;
}

} // namespace

// The start-up steps that run beside the first sync.
class TestDeferredStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    std::unique_ptr<TestStore> _store;
    std::shared_ptr<ChatContext> _context;

    std::shared_ptr<DeferredStartup> _startup(QStringList *ran)
    {
        return std::make_shared<DeferredStartup>(
            _context,
            QList<DeferredStartup::Step>{
                {QStringLiteral("first"), [ran] { return recordStep(ran, QStringLiteral("first")); }},
                {QStringLiteral("second"), [ran] { return failingStep(ran, QStringLiteral("second")); }},
                {QStringLiteral("third"), [ran] { return recordStep(ran, QStringLiteral("third")); }},
            });
    }

private Q_SLOTS:
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        _store = std::make_unique<TestStore>();
        AccountSession session;
        session.uin = QStringLiteral("100001");
        // The deleter does nothing because the TestStore owns the message store and the context
        // only borrows it. That is why cleanup() lets go of the context before the store.
        _context = std::make_shared<ChatContext>(
            session, std::shared_ptr<MessageStore>(&_store->store(), [](MessageStore *) {}), ProfileRoots());
    }

    void cleanup()
    {
        _context.reset();
        _store.reset();
        _profile.reset();
    }

    void aFailingStepIsLoggedAndTheNextOneRuns()
    {
        QStringList ran;
        LogCapture log;
        TestAsync::run(_startup(&ran)->run());
        QCOMPARE(ran, (QStringList{"first", "second", "third"}));
        const QStringList lines = log.lines("talvo.bootstrap");
        QCOMPARE(lines.size(), 3);
        // The number after "ms=" varies from run to run, so the checks compare the text on either
        // side of it.
        QVERIFY(lines[0].startsWith(QStringLiteral("deferredStartup step=first ms=")));
        QVERIFY(lines[0].endsWith(QStringLiteral(" uin=100001")));
        QVERIFY(lines[1].startsWith(QStringLiteral("deferredStartup failed step=second ms=")));
        QVERIFY(lines[1].endsWith(QStringLiteral(" uin=100001 error=avatar state unreadable")));
        QVERIFY(lines[2].startsWith(QStringLiteral("deferredStartup step=third ms=")));
    }

    void aDisposedServiceRunsNoStep()
    {
        QStringList ran;
        _context->markDisposed();
        TestAsync::run(_startup(&ran)->run());
        QVERIFY(ran.isEmpty());
    }

    void theChatServiceHasSixSteps()
    {
        QStringList names;
        for (const DeferredStartup::Step &step : DeferredStartup::chatServiceSteps(_context)) {
            names.append(step.name);
        }
        QCOMPARE(names,
                 (QStringList{"localAvatarStore", "privateContactNotes", "applePush", "androidPush", "appleCallKit",
                              "androidCallPush"}));
    }
};

TALVO_TEST_GUILESS_MAIN(TestDeferredStartup)
#include "tst_deferredstartup.moc"
