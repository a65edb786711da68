/*
 * Drives the view models behind the task and private note dialogs through their setters and
 * closing calls, then reads result() to see what each dialog answers. Where the answer is awaited
 * instead, awaitDialogResult is called first, the dialog is cancelled or destroyed next, and the
 * task is run last. The closing test loads both QML dialogs with live view models, opens and
 * closes them in a real window, and checks that merely closing leaves no answer.
 * QmlTestSupport::failOnAnyWarning is called again before each test function and each data row.
 */
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/widgets/PendingDialogResult.h"
#include "ui/widgets/PrivateContactNoteDialogViewModel.h"
#include "ui/widgets/TaskComposeDialogViewModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace {

const QList<TaskAssigneeChoice> choices{{100, QStringLiteral("Me")}, {201, QStringLiteral("Anna")}};

// Gives each dialog a non-blank title, so confirm() can answer unless the test changes it. The
// list is taken by value and moved on; a test that wants a dialog without choices passes an empty
// one.
TaskComposeOptions options(bool openToClaim, std::optional<qint64> initial, QList<TaskAssigneeChoice> list = choices)
{
    return TaskComposeOptions{.openToClaimAllowed = openToClaim,
                              .choices = std::move(list),
                              .confirmLabel = QStringLiteral("Create"),
                              .dialogTitle = QStringLiteral("Create Task"),
                              .initialTitle = QStringLiteral("Draft"),
                              .initialAssignee = initial};
}

} // namespace

// The task and private note dialogs: their rules, their answers, and how they look.
class TestTaskDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Quick Controls fixes its style when the first controls are loaded, so it is chosen here,
    // once, before any test creates an engine.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() { QmlTestSupport::failOnAnyWarning(); }

    // An initial assignee missing from the choices becomes what the list shows, so the answer is
    // what the user saw.
    void theAssigneeShownIsTheAssigneeReturned_data()
    {
        QTest::addColumn<bool>("openToClaim");
        QTest::addColumn<qint64>("initial"); // -1: none
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("returned"); // -1: open to claim
        QTest::newRow("open allowed, none") << true << qint64(-1) << QStringList{"Open to claim", "Me", "Anna"} << 0 << qint64(-1);
        QTest::newRow("not allowed, none") << false << qint64(-1) << QStringList{"Me", "Anna"} << 0 << qint64(100);
        QTest::newRow("listed") << false << qint64(201) << QStringList{"Me", "Anna"} << 1 << qint64(201);
        // 999 is not among the choices, so index 0 is shown. That entry is "Open to claim" here
        // and the answer is no assignee; in the next row the same index is "Me" and the answer is
        // 100.
        QTest::newRow("missing, open allowed") << true << qint64(999) << QStringList{"Open to claim", "Me", "Anna"} << 0 << qint64(-1);
        QTest::newRow("missing, not allowed") << false << qint64(999) << QStringList{"Me", "Anna"} << 0 << qint64(100);
    }

    void theAssigneeShownIsTheAssigneeReturned()
    {
        QFETCH(bool, openToClaim);
        QFETCH(qint64, initial);
        QFETCH(qint64, returned);
        // A qint64 column cannot hold an absent value, so a negative number in the row becomes
        // nullopt here and again in the comparison of the answer.
        TaskComposeDialogViewModel dialog(options(openToClaim, initial < 0 ? std::nullopt : std::optional(initial)));
        // QTEST looks up the expected value in the current row by column name, which is why
        // "entries" and "index" are not fetched above.
        QTEST(dialog.assigneeEntries(), "entries");
        QTEST(dialog.assigneeIndex(), "index");
        dialog.confirm();
        // QVERIFY leaves the function on failure, so the next line never dereferences an empty
        // result.
        QVERIFY(dialog.result());
        QCOMPARE(dialog.result()->assigneeUin, returned < 0 ? std::nullopt : std::optional(returned));
    }

    // With an empty list nothing is shown that the answer would have to agree with. The initial
    // 555 therefore passes through unchanged, unlike the unknown 999 above, which gives way to the
    // first entry.
    void withoutChoicesTheInitialAssigneeStays()
    {
        TaskComposeDialogViewModel dialog(options(false, 555, {}));
        QVERIFY(!dialog.assigneeShown());
        dialog.confirm();
        QCOMPARE(dialog.result()->assigneeUin, std::optional<qint64>(555));
    }

    void theAnswerTakesTheFieldsAsTheyStand()
    {
        TaskComposeDialogViewModel dialog(options(true, std::nullopt));
        dialog.setTitle(QStringLiteral("   "));
        // A title of blanks counts as no title. confirm() is called all the same, to show that the
        // view model itself refuses and does not rely on a disabled button; the dialog stays
        // usable and answers further down.
        QVERIFY(!dialog.confirmEnabled());
        dialog.confirm();
        QVERIFY(!dialog.result());
        dialog.setTitle(QStringLiteral("  Slides  "));
        // The index counts the entries as shown: 0 is "Open to claim", 1 is "Me", so 2 is "Anna"
        // and the answer carries 201.
        dialog.setAssigneeIndex(2);
        dialog.setDeadline(QDate(2030, 2, 3), 10, 15);
        // The day has no leading zero while the month has one: 3 February gives "3.02.2030".
        QCOMPARE(dialog.deadlineText(), QStringLiteral("3.02.2030 10:15"));
        dialog.clearDeadline();
        QCOMPARE(dialog.deadlineText(), QStringLiteral("No deadline"));
        // A deadline without a time means the end of that day, 23:59 in the answer. Clearing first
        // shows that the earlier 10:15 does not linger.
        dialog.setDeadlineWithoutTime(QDate(2030, 2, 3));
        dialog.setDescription(QStringLiteral("  typed last  "));
        dialog.confirm();
        // Title and description are trimmed when the answer is made, not while they are typed.
        QCOMPARE(*dialog.result(), (TaskDraftResult{QStringLiteral("Slides"), QStringLiteral("typed last"), 201,
                                                     QDateTime(QDate(2030, 2, 3), QTime(23, 59))}));
    }

    void aCancelOrAClosedPageAnswersNone()
    {
        auto *cancelled = new TaskComposeDialogViewModel(options(true, std::nullopt));
        auto pending = awaitDialogResult(cancelled);
        // The wait is already set up when the cancel comes. The dialog is deleted only after the
        // task has finished, so here the empty answer comes from cancel() and not from
        // destruction.
        cancelled->cancel();
        QVERIFY(!TestAsync::run(std::move(pending)));
        delete cancelled;

        auto *page = new QObject;
        // The page is the dialog's QObject parent, so deleting the page destroys the dialog while
        // its answer is still awaited. The wait must then end with an empty answer instead of
        // hanging.
        auto *orphan = new PrivateContactNoteDialogViewModel(std::nullopt, QStringLiteral("Anna"), page);
        auto waiting = awaitDialogResult(orphan);
        delete page;
        QVERIFY(!TestAsync::run(std::move(waiting)));
    }

    void noteDialog_data()
    {
        QTest::addColumn<QString>("existing"); // "<none>": no note
        QTest::addColumn<bool>("deleteEnabled");
        QTest::newRow("none") << "<none>" << false;
        // A note of blanks cannot be deleted, as if there were none, yet text() still returns the
        // blanks unchanged.
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("note") << "Owes me lunch" << true;
    }

    void noteDialog()
    {
        QFETCH(QString, existing);
        PrivateContactNoteDialogViewModel dialog(existing == QLatin1String("<none>") ? std::nullopt : std::optional(existing),
                                                 QStringLiteral("Anna"));
        QCOMPARE(dialog.dialogTitle(), QStringLiteral("Note for Anna"));
        QTEST(dialog.deleteEnabled(), "deleteEnabled");
        QCOMPARE(dialog.text(), existing == QLatin1String("<none>") ? QString() : existing);
        dialog.setText(QStringLiteral(" "));
        QVERIFY(!dialog.saveEnabled());
        // Trimming covers the line break as well as the spaces, so the saved text is "Call back on
        // Monday".
        dialog.setText(QStringLiteral("  Call back on Monday \n"));
        dialog.save();
        QCOMPARE(*dialog.result(), (PrivateContactNoteDialogResult{PrivateContactNoteDialogAction::save, QStringLiteral("Call back on Monday")}));
    }

    // Deletion is an answer of its own: it carries the remove action and no text, whereas an empty
    // field merely disables saving.
    void removingTheNoteAnswersDelete()
    {
        PrivateContactNoteDialogViewModel dialog(QStringLiteral("old"), QStringLiteral("Anna"));
        dialog.setText(QString());
        dialog.remove();
        QCOMPARE(*dialog.result(), (PrivateContactNoteDialogResult{PrivateContactNoteDialogAction::remove, std::nullopt}));
    }

    void bothDialogsLoadAndShow()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQuickWindow window;
        window.resize(420, 720);
        window.show();
        TaskComposeDialogViewModel task(options(true, 201));
        PrivateContactNoteDialogViewModel note(QStringLiteral("Owes me lunch"), QStringLiteral("Anna"));
        const QList<std::pair<QString, QObject *>> views{{QStringLiteral("TaskComposeDialog"), &task},
                                                         {QStringLiteral("PrivateContactNoteDialog"), &note}};
        for (const auto &[name, model] : views) {
            // The name picks the file, for example qrc:/Talvo/Widgets/TaskComposeDialog.qml.
            // Resource files load synchronously, so the component can be checked straight away.
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Talvo/Widgets/%1.qml").arg(name)));
            QVERIFY2(component.isReady(), qPrintable(component.errorString()));
            // Initial properties are in place before the bindings are first evaluated, so these
            // find the model at once. A popup also needs a parent item inside a window to open.
            // The pointer is released at the end of each pass, before the models, window and
            // engine declared outside the loop.
            std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
                {{QStringLiteral("model"), QVariant::fromValue(model)}, {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}}));
            QVERIFY2(dialog, qPrintable(component.errorString()));
            QMetaObject::invokeMethod(dialog.get(), "open");
            // A popup is "opened" only after its enter transition, and stays "visible" until its
            // exit transition ends, so both states are polled.
            QTRY_VERIFY(dialog->property("opened").toBool());
            QTest::qWait(150);
            QmlTestSupport::saveScreenshot(&window, name);
            QMetaObject::invokeMethod(dialog.get(), "close");
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
        // Closing the popup from outside is neither a confirmation nor a save: both models must
        // still be without a result.
        QVERIFY(!task.result());
        QVERIFY(!note.result());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
TALVO_TEST_MAIN(TestTaskDialogs)
#include "tst_taskdialogs.moc"
