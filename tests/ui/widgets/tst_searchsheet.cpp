/*
 * Checks the conversation search sheet at three levels: the matching function alone, the view
 * model without any QML, and the real sheet in a window. Messages come from a
 * ConversationSearchSource whose loader is a coroutine, so a successful, an empty and a failing
 * load can each be supplied. In the full run the sheet is presented through a callback, and a task
 * finishes after it has closed; the chosen message is handed over at that point. Locale and theme
 * are process-wide and are reset after each test.
 */
#include "chatlist/ThemedWindow.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"
#include "ui/widgets/ConversationSearchSheetViewModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

LocalMessage message(qint64 id, const QString &text)
{
    // The time is built as local time, so the expected text 09:05 does not depend on the time zone
    // of the machine.
    return LocalMessage(LocalMessage::Fields{.messageId = id,
                                             .conversationId = 7,
                                             .seq = id,
                                             .senderUin = QStringLiteral("100"),
                                             .textContent = text,
                                             .createdAtMs = QDateTime(QDate(2026, 3, 4), QTime(9, 5)).toMSecsSinceEpoch()});
}

// The list is taken by value so that it lives in the coroutine frame, not in the caller.
QCoro::Task<QList<LocalMessage>> loaded(QList<LocalMessage> messages) { co_return messages; }

// The unreachable co_return is what makes this a coroutine. The exception is therefore stored in
// the task and appears when it is awaited; without co_return it would be thrown by the call
// itself.
QCoro::Task<QList<LocalMessage>> refused() { throw std::runtime_error("no"); co_return {}; }

ConversationSearchSource source(QList<LocalMessage> messages)
{
    return {.loader = [messages] { return loaded(messages); },
            .previewText = [](const LocalMessage &m) { return m.textContent().value_or(QString()); },
            .locale = QLocale(QLocale::English)};
}

// Ids run from 1 to 4 and list positions from 0 to 3, so the message at position 2 has id 3.
const QList<LocalMessage> sample{message(1, QStringLiteral("Buy milk")), message(2, QStringLiteral("Meeting at NOON")),
                                 message(3, QStringLiteral("milkshake recipe")), message(4, QStringLiteral("Noon nap"))};

} // namespace

// The in-conversation search sheet: its filter, its loading, and that the caller acts only once it closed.
class TestSearchSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first QML that imports Qt Quick Controls is
        // loaded.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance(); // installs the translation of the language chosen
    }
    void init() { QmlTestSupport::failOnAnyWarning(); }
    void cleanup()
    {
        // Both notifiers are shared by the whole process, so a language or theme set by one test
        // would otherwise carry over into the next.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void theQuerySelectsByPreviewText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("empty lists all") << QString() << QList<int>{0, 1, 2, 3};
        QTest::newRow("blanks list all") << QStringLiteral("   ") << QList<int>{0, 1, 2, 3};
        QTest::newRow("case ignored, order kept") << QStringLiteral("MILK") << QList<int>{0, 2};
        QTest::newRow("trimmed") << QStringLiteral("  noon ") << QList<int>{1, 3};
        QTest::newRow("one piece of text") << QStringLiteral("at noon") << QList<int>{1};
        // The trimmed query is looked up as one continuous piece of text, so two words from
        // different messages find nothing.
        QTest::newRow("words apart do not match") << QStringLiteral("buy recipe") << QList<int>{};
    }
    void theQuerySelectsByPreviewText()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, positions);
        const QStringList previews{"Buy milk", "Meeting at NOON", "milkshake recipe", "Noon nap"};
        QCOMPARE(ConversationSearchSheetViewModel::matching(previews, query), positions);
    }

    void rowsKeepTheLoaderOrderAndShowTheTime()
    {
        ConversationSearchSheetViewModel sheet(source(sample));
        // The sheet counts as loading from construction on, before start() is called.
        QVERIFY(sheet.loading());
        sheet.start();
        QTRY_VERIFY(!sheet.loading());
        sheet.setQuery(QStringLiteral("noon"));
        const QVariantList rows = sheet.rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toMap().value("text").toString(), QStringLiteral("Meeting at NOON"));
        // index is the position in the loaded list, not in the filtered rows: "Noon nap" is the
        // second row but has index 3.
        QCOMPARE(rows.at(1).toMap().value("index").toInt(), 3);
        QCOMPARE(rows.at(0).toMap().value("time").toString(), QStringLiteral("Mar 4, 2026 09:05"));
    }

    void aFailedLoadKeepsTheProgressIndicator()
    {
        ConversationSearchSheetViewModel sheet({.loader = [] { return refused(); },
                                                .previewText = [](const LocalMessage &) { return QString(); },
                                                .locale = QLocale(QLocale::English)});
        sheet.start();
        // A fixed wait is used because the expected outcome is that nothing changes, which leaves
        // no condition to poll for.
        QTest::qWait(20);
        QVERIFY(sheet.loading());
        // No QML is attached here, so the test reports the closing itself; without a choice the
        // result stays empty.
        sheet.sheetClosed();
        QVERIFY(!sheet.result());
    }

    // The empty text shows as soon as nothing was loaded, before anything is typed; a choice reaches
    // the caller only after the sheet has closed.
    void theSheetShowsAndSelectsAfterClosing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("empty");
        QTest::newRow("en") << QStringLiteral("en") << false;
        QTest::newRow("ru") << QStringLiteral("ru") << false;
        QTest::newRow("en empty") << QStringLiteral("en") << true;
        QTest::newRow("ru empty") << QStringLiteral("ru") << true;
    }
    void theSheetShowsAndSelectsAfterClosing()
    {
        QFETCH(QString, language);
        QFETCH(bool, empty);
        LocaleNotifier::instance().setValue(language);
        // The theme follows the language, so the four rows show English in light and Russian in
        // dark, each with and without messages.
        ThemeNotifier::instance().setValue(language == u"en" ? ThemeMode::light : ThemeMode::dark);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        const auto window = themedWindow(engine, 420, 720);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Talvo/Widgets/ConversationSearchSheet.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject owner;
        // Declared after the engine, component and window, so the sheet is destroyed before them.
        std::unique_ptr<QObject> shown;
        std::optional<qint64> selected;
        // Starts as true so that the final check can pass only if the callback ran and saw the
        // sheet hidden.
        bool visibleAtSelection = true;
        const auto present = [&](ConversationSearchSheetViewModel *sheet) {
            // The model and parent are given at creation so that bindings see them from the start,
            // and a popup needs a parent item in a window before it can open. The caller owns the
            // created object, hence the unique_ptr.
            shown.reset(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(sheet)},
                                                               {QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}}));
            QMetaObject::invokeMethod(shown.get(), "open");
        };
        auto done = showConversationSearchSheet(present, source(empty ? QList<LocalMessage>{} : sample),
                                                [&](const LocalMessage &m) {
                                                    selected = m.messageId();
                                                    visibleAtSelection = shown->property("visible").toBool();
                                                },
                                                &owner);
        // The presenter must already have been called when the function returns, although its task
        // is still unfinished.
        QVERIFY(shown);
        QTRY_VERIFY(shown->property("opened").toBool());
        QQuickItem *emptyText = QmlTestSupport::findItem(window.get(), QStringLiteral("searchSheetEmpty"));
        QVERIFY(emptyText);
        QTRY_COMPARE(emptyText->isVisible(), empty);
        QTest::qWait(150);
        QmlTestSupport::saveScreenshot(window.get(), QStringLiteral("searchsheet-%1%2").arg(language, empty ? u"-empty" : u""));
        if (empty) {
            // The task ends after the sheet has closed, so the close has to be requested before
            // the task is run to its end.
            QMetaObject::invokeMethod(shown.get(), "close");
            TestAsync::run(std::move(done));
            QVERIFY(!selected);
            return;
        }
        QQuickItem *row = QmlTestSupport::findItem(window.get(), QStringLiteral("searchSheetRow-2"));
        QVERIFY(row);
        // mouseClick takes window coordinates, so a point 20 pixels in and halfway down the row is
        // mapped to the scene first.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
        // The click alone must not deliver the choice. Running the task lets the sheet close, and
        // then the callback receives id 3, the message at position 2.
        QVERIFY(!selected);
        TestAsync::run(std::move(done));
        QCOMPARE(selected, std::optional<qint64>(3));
        QVERIFY(!visibleAtSelection);
    }
};

TALVO_TEST_MAIN(TestSearchSheet)
#include "tst_searchsheet.moc"
