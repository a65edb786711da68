#include "settings/CallDebugPreferencesStore.h"
#include "settings/CallSwitches.h"
#include "support/ScopedEnv.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace CallSwitches;

class TestCallSwitches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        resetCachedEnvironmentForTesting();
        CallDebugPreferencesStore::instance().resetForTesting();
    }

    void cleanup() { resetCachedEnvironmentForTesting(); }

    void flagRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes mixed case with blanks") << "  YeS " << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("true") << "TRUE" << true;
        QTest::newRow("on") << "On" << true;
        QTest::newRow("two") << "2" << false;
        QTest::newRow("enabled") << "enabled" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("empty") << "" << false;
    }

    void flagRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(_parseOptionalBool(text), expected);
    }

    void callSwitchesCombinePreferenceAndEnvironment_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("expected");
        for (const char *variable : {"TALVO_CALL_DIAGNOSTICS", "TALVO_FORCE_TURNS", "TALVO_FORCE_RELAY"}) {
            QTest::addRow("%s preference on, variable 0", variable) << variable << true << "0" << true;
            QTest::addRow("%s preference off, variable on", variable) << variable << false << "on" << true;
            QTest::addRow("%s preference off, variable unset", variable) << variable << false << QString() << false;
            QTest::addRow("%s preference off, variable enabled", variable) << variable << false << "enabled" << false;
        }
    }

    void callSwitchesCombinePreferenceAndEnvironment()
    {
        QFETCH(QString, variable);
        QFETCH(bool, preference);
        QFETCH(QString, environment);
        QFETCH(bool, expected);
        TemporaryProfile profile;
        ScopedEnv diagnostics("TALVO_CALL_DIAGNOSTICS", std::nullopt);
        ScopedEnv turns("TALVO_FORCE_TURNS", std::nullopt);
        ScopedEnv relay("TALVO_FORCE_RELAY", std::nullopt);
        const QByteArray name = variable.toLatin1();
        ScopedEnv subject(name.constData(), ScopedEnv::valueOf(environment));

        CallDebugPreferences::Changes changes;
        if (variable == "TALVO_CALL_DIAGNOSTICS") {
            changes.callDiagnostics = preference;
        } else if (variable == "TALVO_FORCE_TURNS") {
            changes.forceTurns = preference;
        } else {
            changes.forceRelay = preference;
        }
        TestAsync::run(CallDebugPreferencesStore::instance().update(changes));

        const QList<bool> switches{configuredCallDiagnostics(), configuredForceTurns(), configuredForceRelay()};
        const QStringList variables{"TALVO_CALL_DIAGNOSTICS", "TALVO_FORCE_TURNS", "TALVO_FORCE_RELAY"};
        for (int i = 0; i < variables.size(); ++i) {
            QCOMPARE(switches[i], variables[i] == variable && expected);
        }
    }

    void preferenceIsReadAtEveryCall()
    {
        TemporaryProfile profile;
        ScopedEnv relay("TALVO_FORCE_RELAY", std::nullopt);
        QVERIFY(!configuredForceRelay());
        TestAsync::run(CallDebugPreferencesStore::instance().update({.forceRelay = true}));
        QVERIFY(configuredForceRelay());
    }

    void environmentIsReadOnce()
    {
        ScopedEnv turns("TALVO_FORCE_TURNS", QByteArray("1"));
        QVERIFY(configuredForceTurns());
        qputenv("TALVO_FORCE_TURNS", "0");
        QVERIFY(configuredForceTurns());
    }
};

TALVO_TEST_GUILESS_MAIN(TestCallSwitches)
#include "tst_callswitches.moc"
