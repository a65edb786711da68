/*
 * Builds real windows from QML text, drives them with mouse and key events, and reads the outcome
 * back from QML properties, for two permission dialogs and the host banner. A test sets language
 * and theme where it needs them, has the window built, waits until it can take input, then looks
 * items up by object name. Answers and stop calls are recorded by small handlers written into the
 * QML itself. Each data row gets its own engine and window, while the language and theme notifiers
 * are shared by the process, so cleanup() sets them again.
 */
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/remote/RdPermissionDecision.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The host's prompts and banner as the home screen shows them.

namespace {

// A window showing one view of the module, built from the given QML body.
std::unique_ptr<QQuickWindow> showInWindow(QQmlEngine &engine, const QByteArray &body, int width = 480)
{
    // Lets the engine look for the Talvo and Talvo.Remote modules among the program's resources;
    // the imports below are resolved through it, so it comes before setData().
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The body lands inside the ApplicationWindow, so a property it declares belongs to the
    // window: "property int stops: 0" is later read with _window->property("stops").
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Talvo\n"
                      "import Talvo.Remote\n"
                      "ApplicationWindow { width: " + QByteArray::number(width) + "; height: 400; visible: true\n"
                      "title: AppLocalizations.appTitle\n"
                      "Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                      "color: AppTheme.colors.screenBackground\n" + body + "\n}",
                      QUrl(QStringLiteral("qrc:/test/Host.qml")));
    // A QML error gives null here. qFatal then ends the whole test program with the component's
    // error text, so no caller has to handle a missing window.
    auto *object = component.create();
    if (!object) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    // create() without a parent object leaves the root to the caller, which is why it goes
    // straight into a unique_ptr.
    return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(object));
}

// The dialog opens itself once complete and appends each answer it signals to a list. Keeping a
// list instead of the last value makes a second, unwanted answer visible to the tests.
QByteArray promptBody(const QString &type)
{
    return type.toLatin1() + " { id: prompt; objectName: \"prompt\"; peerTitle: \"Anna Petrova\"; "
                             "property var answers: []; onAnswered: (a) => answers.push(a); Component.onCompleted: open() }";
}

} // namespace

class TestHostViews : public QObject
{
    Q_OBJECT

private:
    // Made anew for each row by init() and deleted by cleanup(); it has to outlive the window,
    // whose objects run in it.
    QQmlEngine *_engine = nullptr;
    std::unique_ptr<QQuickWindow> _window;

    // Clicks the middle of an item wherever it is nested: one of 100 by 40 at scene position (20,
    // 10) is hit at (70, 30). A null item fails the test before it is used.
    void _click(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(_window.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    QObject *_prompt() const { return _window->findChild<QObject *>(QStringLiteral("prompt")); }

    // Turns the script array into a C++ list, so a comparison checks the number and order of
    // answers as well as their values.
    QVariantList _answers() const { return _prompt()->property("answers").toList(); }

    // Returns with the dialog fully open. The order matters: the window is exposed first, then
    // active so that key events reach it, and "opened" turns true once the opening transition is
    // over.
    void _showPrompt(const QString &type)
    {
        _window = showInWindow(*_engine, promptBody(type));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QTRY_VERIFY(_prompt()->property("opened").toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls takes its style when first loaded, so it is chosen once here, before
        // any row creates an engine.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance();
    }
    void init()
    {
        QmlTestSupport::failOnAnyWarning();
        _engine = new QQmlEngine(this);
    }
    // The window goes first because its objects and bindings depend on the engine. The notifiers
    // change last, when no binding of this row is left to react, and the next row starts from no
    // chosen language and the dark theme.
    void cleanup()
    {
        _window.reset();
        delete _engine;
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    // The answer column serves twice: as the number in the button's object name and as the value
    // the dialog must signal. "files read-only" clicks promptChoice-1 and expects the list [1].
    void promptsAnswerWithTheirButtons_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("answer");
        QTest::newRow("session allow") << "RemoteDesktopPermissionDialog" << int(RdPermission::Allow);
        QTest::newRow("session decline") << "RemoteDesktopPermissionDialog" << int(RdPermission::Deny);
        QTest::newRow("files deny") << "RemoteDesktopFilePermissionDialog" << 0;
        QTest::newRow("files read-only") << "RemoteDesktopFilePermissionDialog" << 1;
        QTest::newRow("files full") << "RemoteDesktopFilePermissionDialog" << 2;
    }
    void promptsAnswerWithTheirButtons()
    {
        QFETCH(QString, type);
        QFETCH(int, answer);
        _showPrompt(type);
        _click(QmlTestSupport::findItem(_window.get(), QStringLiteral("promptChoice-%1").arg(answer)));
        // Closing may be animated, so the test waits for the dialog to disappear before it
        // compares the answers.
        QTRY_VERIFY(!_prompt()->property("visible").toBool());
        QCOMPARE(_answers(), QVariantList{answer});
    }

    // The expected answer is each dialog's refusal: Deny for the session, 0 for files, the same
    // values the decline and deny buttons give above.
    void promptsClosedWithoutAnAnswerRefuse_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("answer");
        QTest::newRow("session") << "RemoteDesktopPermissionDialog" << int(RdPermission::Deny);
        QTest::newRow("files") << "RemoteDesktopFilePermissionDialog" << 0;
    }
    void promptsClosedWithoutAnAnswerRefuse()
    {
        QFETCH(QString, type);
        QFETCH(int, answer);
        _showPrompt(type);
        // A click outside does nothing; Escape closes it without an answer.
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(_prompt()->property("opened").toBool());
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!_prompt()->property("visible").toBool());
        // Being dismissed must still signal exactly one answer; an empty list would fail here just
        // as a permission would.
        QCOMPARE(_answers(), QVariantList{answer});
    }

    // Four rows show each dialog once in each language and once in each theme, without running all
    // eight combinations.
    void promptsShowTheirTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("session en light") << "RemoteDesktopPermissionDialog" << "en" << ThemeMode::light
                                          << "Remote Desktop"
                                          << "Anna Petrova wants to view and control your screen. Allow?";
        QTest::newRow("session ru dark") << "RemoteDesktopPermissionDialog" << "ru" << ThemeMode::dark
                                         << "Удалённый рабочий стол"
                                         << "Anna Petrova хочет просматривать и управлять вашим экраном. Разрешить?";
        QTest::newRow("files en dark")
            << "RemoteDesktopFilePermissionDialog" << "en" << ThemeMode::dark << "File access request"
            << "Anna Petrova wants to browse and copy files from your shared folders. Allow file access?";
        QTest::newRow("files ru light") << "RemoteDesktopFilePermissionDialog" << "ru" << ThemeMode::light
                                        << "Запрос доступа к файлам"
                                        << "Anna Petrova хочет просматривать и копировать файлы из ваших общих папок. "
                                           "Разрешить доступ к файлам?";
    }
    void promptsShowTheirTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // Both are set before the window exists, so its texts and colours are right from their
        // first evaluation and the test does not depend on a live switch.
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        _showPrompt(type);
        QCOMPARE(QmlTestSupport::findItem(_window.get(), QStringLiteral("promptTitle"))->property("text").toString(),
                 title);
        QCOMPARE(QmlTestSupport::findItem(_window.get(), QStringLiteral("promptText"))->property("text").toString(),
                 text);
        // Spaces in the row's tag become hyphens for the name: "session en light" is saved as
        // prompt-session-en-light.
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("prompt-") +
                                                          QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    }

    // The cut column says whether the banner's text must be shortened. Twelve wide letters and a
    // long name beside a pill overflow 640 pixels; the short names must stay whole.
    void theBannerShowsItsPillsAndKeepsStopInView_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<bool>("cut");
        QTest::newRow("no pills") << "Anna" << QStringList{} << "en" << ThemeMode::light << false;
        QTest::newRow("one pill") << "Anna" << QStringList{"File access requested"} << "en" << ThemeMode::dark << false;
        QTest::newRow("long name ru") << QString(12, QLatin1Char('W')) + " Very Long Display Name Of The Viewer"
                                      << QStringList{"Полный доступ к файлам"} << "ru" << ThemeMode::light << true;
    }
    void theBannerShowsItsPillsAndKeepsStopInView()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, statuses);
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(bool, cut);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        // Name and status are pasted into QML string literals unescaped, so a row's text must hold
        // no quotes or backslashes. Only the first status is used, hence rows with one at most.
        _window = showInWindow(*_engine,
                               "property int stops: 0\n"
                               "RemoteDesktopHostBanner { anchors.left: parent.left; anchors.right: parent.right\n"
                               "  peerTitle: \"" + name.toUtf8() + "\"; statuses: " +
                                   (statuses.isEmpty() ? QByteArray("[]") : "[\"" + statuses.first().toUtf8() + "\"]") +
                                   "\n  stop: () => stops++ }",
                               640);
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QQuickItem *banner = QmlTestSupport::findItem(_window.get(), QStringLiteral("remoteDesktopHostBanner"));
        QQuickItem *text = QmlTestSupport::findItem(_window.get(), QStringLiteral("hostBannerText"));
        QQuickItem *stop = QmlTestSupport::findItem(_window.get(), QStringLiteral("hostBannerStop"));
        QVERIFY(banner && text && stop);

        int pills = 0;
        // Pills are looked for among the text's siblings. Each match adds 1, and hidden ones add
        // 0, so the count must equal the number of statuses given.
        for (QQuickItem *item : text->parentItem()->childItems()) {
            pills += item->objectName() == QLatin1String("hostBannerPill") && item->isVisible();
        }
        QCOMPARE(pills, int(statuses.size()));
        // Stop and text may have different parents, so both are mapped to the banner's coordinates
        // before their edges are compared: stop must end within the banner and begin no earlier
        // than the text ends.
        const QRectF stopBox = stop->mapRectToItem(banner, QRectF(0, 0, stop->width(), stop->height()));
        QVERIFY(stopBox.right() <= banner->width());
        QVERIFY(stopBox.left() >= text->mapRectToItem(banner, QRectF(0, 0, text->width(), 1)).right());
        QCOMPARE(text->property("truncated").toBool(), cut);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("host-banner-") +
                                                          QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));

        // A real click, not a direct call, shows that the button can be reached; the counter at 1
        // shows that it calls stop once.
        _click(stop);
        QCOMPARE(_window->property("stops").toInt(), 1);
    }
};

TALVO_TEST_MAIN(TestHostViews)

#include "tst_hostviews.moc"
