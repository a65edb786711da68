/*
 * Checks how an automated run is configured, from environment variables and from the text of
 * automation.json. Tables of cases feed environment() and file(), which parse the input and
 * compare the resulting DesktopAutomationConfig field by field. Three outcomes are kept apart: a
 * complete configuration, no configuration at all, and, for a malformed file, a FormatException.
 * The two sources differ in places, such as the case of the scenario and of the host role, and the
 * rows pin those differences. The last test goes through a file in a temporary profile.
 */
#include "automation/DesktopAutomationConfig.h"
#include "automation/DesktopAutomationController.h"
#include "platform/FormatException.h"
#include "settings/StoragePaths.h"
#include "support/ScopedEnv.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using Env = QMap<QString, QString>;

namespace {

// Short names, used as keys in the Env maps; the common prefix is added when they are set. A
// variable missing from this list would be neither set nor cleared, so a value from the
// developer's shell could leak into the tests.
const QStringList variables{
    QStringLiteral("SCENARIO"),  QStringLiteral("ROLE"),        QStringLiteral("DIR"),
    QStringLiteral("AUTO_EXIT"), QStringLiteral("INVITE_CODE"), QStringLiteral("EXPECTED_ROLES"),
    QStringLiteral("HOST_ROLE"), QStringLiteral("GROUP_TITLE"), QStringLiteral("SEED_MANIFEST"),
};

// Sets exactly the given TALVO_DESKTOP_AUTOMATION_* variables and unsets the others.
class AutomationEnvironment
{
public:
    // Walks the whole list and not just the given map, because variables the test leaves out must
    // be unset for the result to be repeatable.
    explicit AutomationEnvironment(const Env &env)
    {
        for (const QString &name : variables) {
            // The names are all built before the first pointer to one is handed out, and are kept
            // as members so that those pointers stay valid.
            _names.push_back(QByteArrayLiteral("TALVO_DESKTOP_AUTOMATION_") + name.toLatin1());
        }
        for (qsizetype i = 0; i < variables.size(); ++i) {
            // Absent and empty are different inputs: a key missing from the map gives nullopt and
            // unsets the variable, while a key with an empty value sets it to empty. The two
            // AUTO_EXIT rows "absent" and "empty" depend on this.
            const auto value =
                env.contains(variables[i]) ? std::optional(env.value(variables[i]).toUtf8()) : std::nullopt;
            _scopes.push_back(std::make_unique<ScopedEnv>(_names[i].constData(), value));
        }
    }

private:
    // Declared before _scopes so that it is destroyed after it; the scopes were given pointers
    // into these names.
    std::vector<QByteArray> _names;
    std::vector<std::unique_ptr<ScopedEnv>> _scopes;
};

// A complete caller configuration, which `extra` adds to or overrides: ROLE=Callee replaces
// "caller". It cannot take a key away, so the row without a folder writes out its own map.
Env callerEnv(Env extra = {})
{
    Env env{{QStringLiteral("SCENARIO"), QStringLiteral("live_turn_call")},
            {QStringLiteral("ROLE"), QStringLiteral("caller")},
            {QStringLiteral("DIR"), QStringLiteral("/tmp/run")}};
    env.insert(extra);
    return env;
}

// The same for the group scenario, with role alpha and without EXPECTED_ROLES or HOST_ROLE, so the
// defaults apply unless a row sets them.
Env groupEnv(Env extra = {})
{
    Env env{{QStringLiteral("SCENARIO"), QStringLiteral("group_call_cap")},
            {QStringLiteral("ROLE"), QStringLiteral("alpha")},
            {QStringLiteral("DIR"), QStringLiteral("/tmp/run")}};
    env.insert(extra);
    return env;
}

} // namespace

// What configures an automated run, from the environment and from automation.json.
class TestAutomationConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In rows with `configured` false, the columns after it are mere fillers: environment()
    // returns before it compares them.
    void environment_data()
    {
        QTest::addColumn<Env>("env");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("autoExit");
        QTest::addColumn<QStringList>("expectedRoles");
        QTest::addColumn<QString>("hostRole");
        QTest::addColumn<QString>("otherRole");

        const QStringList callRoles{QStringLiteral("caller"), QStringLiteral("callee")};
        // The roles a group run expects when none are given; their order matters, since the first
        // is also the default host.
        const QStringList sixRoles{QStringLiteral("alpha"), QStringLiteral("beta"),    QStringLiteral("gamma"),
                                   QStringLiteral("delta"), QStringLiteral("epsilon"), QStringLiteral("zeta")};
        // Spaces around the scenario and capitals in it are both tolerated in the environment.
        QTest::newRow("scenario in capitals, padded")
            << callerEnv({{QStringLiteral("SCENARIO"), QStringLiteral("  LIVE_TURN_CALL ")}}) << true << true
            << callRoles << "caller"
            << "callee";
        QTest::newRow("auto exit absent") << callerEnv() << true << true << callRoles << "caller"
                                          << "callee";
        // Without the variable the run exits by itself, but a variable that is set and empty turns
        // this off, just as "0" and "no" do.
        QTest::newRow("auto exit empty") << callerEnv({{QStringLiteral("AUTO_EXIT"), QString()}}) << true << false
                                         << callRoles << "caller"
                                         << "callee";
        QTest::newRow("auto exit 0") << callerEnv({{QStringLiteral("AUTO_EXIT"), QStringLiteral("0")}}) << true << false
                                     << callRoles << "caller"
                                     << "callee";
        QTest::newRow("auto exit no") << callerEnv({{QStringLiteral("AUTO_EXIT"), QStringLiteral("no")}}) << true
                                      << false << callRoles << "caller"
                                      << "callee";
        // The value is trimmed and compared without regard to case, so " YES " counts as yes.
        QTest::newRow("auto exit yes") << callerEnv({{QStringLiteral("AUTO_EXIT"), QStringLiteral(" YES ")}}) << true
                                       << true << callRoles << "caller"
                                       << "callee";
        // The host role stays "caller" whichever side this process plays, while the other role is
        // the opposite one; for the callee both therefore come out as "caller".
        QTest::newRow("callee pairs with caller")
            << callerEnv({{QStringLiteral("ROLE"), QStringLiteral("Callee")}}) << true << true << callRoles << "caller"
            << "caller";
        // "caller" is a valid role in the call scenario, but is not among the six group roles, so
        // no configuration results.
        QTest::newRow("caller role in a group scenario")
            << groupEnv({{QStringLiteral("ROLE"), QStringLiteral("caller")}}) << false << true << QStringList() << ""
            << "";
        // The host is the second role in this list, so the scenario names it outright instead of
        // taking the first.
        QTest::newRow("remote desktop viewer")
            << Env{{QStringLiteral("SCENARIO"), QStringLiteral("remote_desktop_smoke")},
                   {QStringLiteral("ROLE"), QStringLiteral("viewer")},
                   {QStringLiteral("DIR"), QStringLiteral("/tmp/run")}}
            << true << true << QStringList{QStringLiteral("viewer"), QStringLiteral("host")} << "host"
            << "host";
        QTest::newRow("group defaults") << groupEnv() << true << true << sixRoles << "alpha"
                                        << "beta";
        // The environment keeps the host role as written, whereas roles are put in lower case, so
        // "Beta" equals none of the expected roles. In a file the same text becomes "beta"; see
        // file_data().
        QTest::newRow("capitalised host role never matches")
            << groupEnv({{QStringLiteral("HOST_ROLE"), QStringLiteral("Beta")}}) << true << true << sixRoles << "Beta"
            << "beta";
        // The list is split at commas, trimmed and lowered before duplicates go: "Alpha,
        // beta,alpha" becomes alpha, beta, with the first appearance giving the order.
        QTest::newRow("expected roles deduplicated")
            << groupEnv({{QStringLiteral("EXPECTED_ROLES"), QStringLiteral("Alpha, beta,alpha")}}) << true << true
            << QStringList{QStringLiteral("alpha"), QStringLiteral("beta")} << "alpha"
            << "beta";
        // The role alpha is listed here, so it is the single entry that rules the configuration
        // out: a group needs a second role.
        QTest::newRow("group with one role") << groupEnv({{QStringLiteral("EXPECTED_ROLES"), QStringLiteral("alpha")}})
                                             << false << true << QStringList() << ""
                                             << "";
        QTest::newRow("group role not listed")
            << groupEnv({{QStringLiteral("ROLE"), QStringLiteral("omega")}}) << false << true << QStringList() << ""
            << "";
        // A role of blanks is treated like one that is not set.
        QTest::newRow("role missing") << callerEnv({{QStringLiteral("ROLE"), QStringLiteral("  ")}}) << false << true
                                      << QStringList() << ""
                                      << "";
        QTest::newRow("folder missing") << Env{{QStringLiteral("SCENARIO"), QStringLiteral("live_turn_call")},
                                               {QStringLiteral("ROLE"), QStringLiteral("caller")}}
                                        << false << true << QStringList() << ""
                                        << "";
        // The name must match in full; "turn_call" is not accepted for "live_turn_call".
        QTest::newRow("unknown scenario") << callerEnv({{QStringLiteral("SCENARIO"), QStringLiteral("turn_call")}})
                                          << false << true << QStringList() << ""
                                          << "";
        QTest::newRow("nothing set") << Env{} << false << true << QStringList() << ""
                                     << "";
    }

    void environment()
    {
        QFETCH(Env, env);
        QFETCH(bool, configured);
        // Must stay in scope for both calls below, since load() and maybeCreate() each read the
        // environment.
        const AutomationEnvironment scope(env);
        const auto config = DesktopAutomationConfig::load();
        QCOMPARE(config.has_value(), configured);
        // The controller must exist in exactly the cases where a configuration does.
        QCOMPARE(DesktopAutomationController::maybeCreate() != nullptr, configured);
        if (!config) {
            return;
        }
        QTEST(config->autoExit, "autoExit");
        QTEST(config->expectedRoles, "expectedRoles");
        QTEST(config->hostRole, "hostRole");
        QTEST(config->otherRoleName(), "otherRole");
        QCOMPARE(config->rootDir, QStringLiteral("/tmp/run"));
        // A configuration from the environment has no file behind it; file() checks the opposite
        // case.
        QVERIFY(!config->configFilePath);
        QCOMPARE(config->groupTitle, QStringLiteral("Stand Core"));
    }

    // Optional texts are trimmed at the ends only, so the double space inside "Team  Room"
    // survives, and a text of blanks counts as not given.
    void environmentOptionalTexts()
    {
        const AutomationEnvironment scope(callerEnv({{QStringLiteral("INVITE_CODE"), QStringLiteral("   ")},
                                                     {QStringLiteral("SEED_MANIFEST"), QStringLiteral(" /m.json ")},
                                                     {QStringLiteral("GROUP_TITLE"), QStringLiteral(" Team  Room ")}}));
        const auto config = DesktopAutomationConfig::load();
        QVERIFY(config);
        QVERIFY(!config->inviteCode); // a blank invite is not sent
        QCOMPARE(config->seedManifestPath, std::optional<QString>(QStringLiteral("/m.json")));
        QCOMPARE(config->groupTitle, QStringLiteral("Team  Room"));
    }

    // The `error` column has three meanings: empty for no exception, "*" for a FormatException
    // with any message, and other text for that exact message.
    void file_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("autoExit");
        QTest::addColumn<QStringList>("expectedRoles");
        QTest::addColumn<QString>("hostRole");

        // Has no braces, so a row can append further keys before closing the object. The padding
        // in " Alpha " and " /tmp/run " is deliberate: file() expects both trimmed and the role in
        // lower case.
        const QString base =
            QStringLiteral(R"("scenario": "group_call_cap", "role": " Alpha ", "rootDir": " /tmp/run ")");
        QTest::newRow("array") << "[1, 2]"
                               << "automation.json must be a JSON object." << false << false << QStringList() << "";
        // The wording for broken syntax is left open by "*"; what matters is that it ends in a
        // FormatException.
        QTest::newRow("syntax error") << "{\"scenario\": "
                                      << "*" << false << false << QStringList() << "";
        QTest::newRow("true as text") << "{" + base + ", \"autoExit\": true}"
                                      << "" << true << true
                                      << QStringList{"alpha", "beta", "gamma", "delta", "epsilon", "zeta"} << "alpha";
        QTest::newRow("false as text") << "{" + base + ", \"autoExit\": false}"
                                       << "" << true << false
                                       << QStringList{"alpha", "beta", "gamma", "delta", "epsilon", "zeta"} << "alpha";
        // An explicit null behaves like a missing key, so the default, true, applies.
        QTest::newRow("null is absent") << "{" + base + ", \"autoExit\": null}"
                                        << "" << true << true
                                        << QStringList{"alpha", "beta", "gamma", "delta", "epsilon", "zeta"} << "alpha";
        // An array is treated like the comma-separated text, with trimming, lower case and
        // duplicates removed. The host role is lowered too, unlike in the environment.
        QTest::newRow("array of roles joined")
            << "{" + base + R"(, "expectedRoles": ["Alpha", " beta ", "alpha"], "hostRole": "Beta"})"
            << "" << true << true << QStringList{"alpha", "beta"} << "beta";
        QTest::newRow("roles as text") << "{" + base + R"(, "expectedRoles": "alpha,gamma"})"
                                       << "" << true << true << QStringList{"alpha", "gamma"} << "alpha";
        // In a file the scenario must be in lower case already, though the environment accepts
        // capitals. The text is valid JSON, so the result is no configuration rather than an
        // error.
        QTest::newRow("capitalised scenario")
            << R"({"scenario": "GROUP_CALL_CAP", "role": "alpha", "rootDir": "/tmp/run"})"
            << "" << false << false << QStringList() << "";
        QTest::newRow("empty rootDir") << R"({"scenario": "group_call_cap", "role": "alpha", "rootDir": "  "})"
                                       << "" << false << false << QStringList() << "";
    }

    void file()
    {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QFETCH(bool, configured);
        // Nothing is opened at this path: the text is passed in directly, and the path is merely
        // carried along into configFilePath.
        const QString path = QStringLiteral("/profile/automation.json");
        std::optional<DesktopAutomationConfig> config;
        try {
            config = DesktopAutomationConfig::fromPersistedText(json, path);
            // Reached when parsing did not throw, so a row that expects an error fails here; the
            // catch checks the reverse.
            QVERIFY2(error.isEmpty(), "a format error was expected");
        } catch (const FormatException &failure) {
            QVERIFY2(!error.isEmpty(), qPrintable(failure.message()));
            if (error != QLatin1String("*")) {
                QCOMPARE(failure.message(), error);
            }
            return;
        }
        // Well-formed JSON with unusable values ends here with no configuration, while malformed
        // input has already left through the catch.
        QCOMPARE(config.has_value(), configured);
        if (!config) {
            return;
        }
        QTEST(config->autoExit, "autoExit");
        QTEST(config->expectedRoles, "expectedRoles");
        QTEST(config->hostRole, "hostRole");
        QCOMPARE(config->role, QStringLiteral("alpha"));
        QCOMPARE(config->rootDir, QStringLiteral("/tmp/run"));
        QCOMPARE(config->configFilePath, std::optional<QString>(path));
    }

    // Covers three states of the file in turn: absent, valid and malformed. Absent gives no
    // controller, valid gives one, and malformed throws.
    void persistedFileOfTheProfile()
    {
        // Created first, so that the data folder looked up below is the one of this temporary
        // profile.
        TemporaryProfile profile;
        QVERIFY(!TestAsync::run(DesktopAutomationController::maybeLoadPersisted()));
        const QString dataRoot = TestAsync::run(StoragePaths::appDataRootDirectory());
        QFile file(dataRoot + QStringLiteral("/automation.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Here autoExit is a number, a form the rows of file_data() do not use; it must not
        // prevent the configuration from loading.
        file.write(R"({"scenario": "live_turn_call", "role": "callee", "rootDir": "/tmp/run", "autoExit": 0})");
        file.close();
        QVERIFY(TestAsync::run(DesktopAutomationController::maybeLoadPersisted()));
        // Truncation matters: "[]" is shorter than the first text, whose remainder would otherwise
        // follow it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[]");
        file.close();
        // "[]" is valid JSON but not an object, so loading must throw instead of acting as though
        // there were no file.
        QVERIFY_THROWS_EXCEPTION(FormatException, TestAsync::run(DesktopAutomationController::maybeLoadPersisted()));
        QVERIFY(file.exists()); // a malformed file stays in place
    }
};

TALVO_TEST_GUILESS_MAIN(TestAutomationConfig)
#include "tst_automationconfig.moc"
