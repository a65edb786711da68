#include "support/TestRegistry.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace TestRegistry {

namespace {

struct Entry
{
    std::string sourceFile;
    Application application;
    Factory factory;
};

// Function-local so that registrations from static initialisers in any order find them built.
std::map<std::string, Entry> &tests()
{
    static std::map<std::string, Entry> entries;
    return entries;
}

std::map<std::string, Command> &commands()
{
    static std::map<std::string, Command> entries;
    return entries;
}

std::string testName(const char *sourceFile)
{
    std::string name = QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName().toStdString();
    const std::string prefix = "tst_";
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s <test> [QTest options and test functions]\ntests:", program);
    for (const auto &[name, entry] : tests()) {
        std::fprintf(stderr, " %s", name.c_str());
    }
    std::fprintf(stderr, "\n");
    return 2;
}

// A coroutine a test left running may be an event-loop step or two from its end: a completer
// resumes its waiter in a later step. Those steps run here, so that what it holds is freed before
// the process ends and the leak check looks. (A repeating timer keeps the loop busy; hence the bound.)
void finishPostedSteps()
{
    QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
    for (int step = 0; dispatcher && step < 100 && dispatcher->processEvents(QEventLoop::AllEvents); ++step) {
    }
}

int runTest(const Entry &entry, int argc, char **argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (entry.application == Application::gui) {
        app = std::make_unique<QGuiApplication>(argc, argv);
        app->setAttribute(Qt::AA_Use96Dpi, true);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const std::unique_ptr<QObject> test = entry.factory();
    QTest::setMainSourcePath(entry.sourceFile.c_str());
    const int failures = QTest::qExec(test.get(), argc, argv);
    finishPostedSteps();
    return failures;
}

} // namespace

bool addTest(const char *sourceFile, Application application, Factory factory)
{
    return tests().emplace(testName(sourceFile), Entry{sourceFile, application, std::move(factory)}).second;
}

bool addCommand(const char *name, Command command)
{
    return commands().emplace(name, std::move(command)).second;
}

int run(int argc, char **argv)
{
    if (argc < 2) {
        return usage(argv[0]);
    }
    if (const auto command = commands().find(argv[1]); command != commands().end()) {
        return command->second(argc, argv);
    }
    const auto test = tests().find(argv[1]);
    if (test == tests().end()) {
        std::fprintf(stderr, "no test named %s\n", argv[1]);
        return usage(argv[0]);
    }
    // QTest sees the program name followed by its own options, without the test's name.
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    return runTest(test->second, count, arguments.data());
}

} // namespace TestRegistry
