/*
 * Asks through HostPromptSlot::ask with a small QML prompt and checks what the returned task ends
 * with. A fresh engine is made for each test, slots are built from inline QML, the open prompt is
 * found by its object name, and PendingTask holds the task while the event loop turns. Slots are
 * locals of the tests, so they are gone before cleanup deletes the engine that made them.
 */
#include "support/PendingTask.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/home/HostPromptSlot.h"
#include "ui/shell/ViewRegistry.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

// The place where a step asks the user: the prompt registered under the question's name, made for
// the person asking in the slot made last, and its answer; no answer when there is nothing to ask
// with or the slot goes first.
class TestHostPrompts : public QObject
{
    Q_OBJECT

    static inline const QString promptName = QStringLiteral("TestPrompt");
    QQmlEngine *_engine = nullptr;

    // A slot as a screen holds one.
    std::unique_ptr<QObject> _slot()
    {
        QQmlComponent component(_engine);
        component.setData("import Talvo\nHostPromptSlot {}", QUrl());
        std::unique_ptr<QObject> slot(component.create());
        // QVERIFY fits only functions that return void, so a slot that cannot be made ends the
        // whole run with the QML errors.
        if (!slot) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        return slot;
    }
    static QObject *_promptIn(QObject *slot) { return slot->findChild<QObject *>(QStringLiteral("testPrompt")); }

private Q_SLOTS:
    void init()
    {
        QmlTestSupport::failOnAnyWarning();
        _engine = new QQmlEngine(this);
        _engine->addImportPath(QStringLiteral("qrc:/"));
        ViewRegistry::instance().registerView(promptName,
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestPrompt.qml")));
    }
    void cleanup()
    {
        // The registry is shared by the whole process, so the name is given an empty URL rather
        // than left pointing at the test prompt.
        ViewRegistry::instance().registerView(promptName, QUrl());
        delete _engine;
    }

    void theAnswerGoesToTheAskerAndThePromptGoes()
    {
        const auto older = _slot();
        const auto slot = _slot();
        PendingTask<std::optional<int>> asked(HostPromptSlot::ask(promptName, QStringLiteral("Ann")));
        // Found with no turn of the event loop in between, so the prompt has to be made before ask
        // first waits. The QPointer turns null when the prompt is destroyed, which the last check
        // needs.
        QPointer<QObject> prompt = _promptIn(slot.get());
        QVERIFY(prompt);
        QVERIFY(!_promptIn(older.get())); // the slot made last asks
        QCOMPARE(prompt->property("peerTitle").toString(), QStringLiteral("Ann"));
        QVERIFY(prompt->property("isOpen").toBool());
        QVERIFY(!asked.isDone());
        // The answer travels as a QVariant, the type QML has for an untyped parameter, and must
        // come back as the int 2.
        QMetaObject::invokeMethod(prompt, "give", Q_ARG(QVariant, 2));
        QTRY_VERIFY(asked.isDone());
        QCOMPARE(asked.value(), std::optional<int>(2));
        QTRY_VERIFY(!prompt);
    }

    void nothingToAskWithHasNoAnswer_data()
    {
        QTest::addColumn<bool>("slotShown");
        QTest::addColumn<QString>("name");
        QTest::newRow("no slot") << false << promptName;
        QTest::newRow("no prompt of that name") << true << "UnknownPrompt";
    }
    void nothingToAskWithHasNoAnswer()
    {
        QFETCH(bool, slotShown);
        QFETCH(QString, name);
        const auto slot = slotShown ? _slot() : nullptr;
        PendingTask<std::optional<int>> asked(HostPromptSlot::ask(name, QStringLiteral("Ann")));
        QTRY_VERIFY(asked.isDone());
        QCOMPARE(asked.value(), std::optional<int>());
    }

    void aPromptOpenWhenItsSlotGoesHasNoAnswer()
    {
        auto slot = _slot();
        PendingTask<std::optional<int>> asked(HostPromptSlot::ask(promptName, QStringLiteral("Ann")));
        QPointer<QObject> prompt = _promptIn(slot.get());
        QVERIFY(prompt);
        slot.reset();
        // The prompt dies together with its slot, at once; only the task may need the event loop
        // to end.
        QVERIFY(!prompt);
        QTRY_VERIFY(asked.isDone());
        QCOMPARE(asked.value(), std::optional<int>());
        // Nothing is left to ask with.
        PendingTask<std::optional<int>> again(HostPromptSlot::ask(promptName, QStringLiteral("Ann")));
        QTRY_VERIFY(again.isDone());
        QCOMPARE(again.value(), std::optional<int>());
    }
};

TALVO_TEST_MAIN(TestHostPrompts)
#include "tst_hostprompts.moc"
