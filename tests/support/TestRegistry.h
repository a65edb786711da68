#pragma once

#include <QObject>

#include <functional>
#include <memory>

// One test executable per area. Every tst_<name>.cpp registers its test class under <name>; the area's
// executable runs the class that its first argument names and hands the other arguments to QTest:
// `test_db localdatabase -v2`. A test that starts its own executable as a child process registers a
// command, which the executable runs instead when its first argument names it.
namespace TestRegistry {

// The application object a test class needs: QCoreApplication, or QGuiApplication for windows.
enum class Application { core, gui };

using Factory = std::function<std::unique_ptr<QObject>()>;
using Command = std::function<int(int argc, char **argv)>;

// sourceFile is the test's __FILE__: the name comes from it (tst_<name>.cpp).
bool addTest(const char *sourceFile, Application application, Factory factory);
bool addCommand(const char *name, Command command);

int run(int argc, char **argv);

} // namespace TestRegistry

// The flag is named after the class, so that the files of an executable can share a translation unit.

#define TALVO_REGISTER_TEST(TestClass, application)                                                                    \
    namespace {                                                                                                        \
    const bool talvoTestRegistered##TestClass =                                                                                   \
        TestRegistry::addTest(__FILE__, application, [] { return std::unique_ptr<QObject>(new TestClass); });          \
    }

// The registered counterparts of QTEST_GUILESS_MAIN and QTEST_MAIN.
#define TALVO_TEST_GUILESS_MAIN(TestClass) TALVO_REGISTER_TEST(TestClass, TestRegistry::Application::core)
#define TALVO_TEST_MAIN(TestClass) TALVO_REGISTER_TEST(TestClass, TestRegistry::Application::gui)
