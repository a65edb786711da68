/*
 * Drives the notification page of one conversation in a real window and compares what it shows
 * with the settings store and with the JSON file behind it. Every test gets a fresh temporary
 * profile, store and engine from init; _open then loads the page for conversation 42, clicks go
 * through the window, and _stored parses the file separately, so a change that never reached the
 * disk is noticed. The effects of a click may land in later event loop turns, so the checks that
 * follow one begin by polling. Cleanup puts language and theme back for the next test.
 */
#include "chatlist/ThemedWindow.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "support/QmlTestSupport.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/info/ConversationNotificationSettingsScreenViewModel.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace {

const QString settingsFile = QStringLiteral("conversation-notification-settings.json");
constexpr qint64 mutedConversation = 42;

// The first argument is the inverse of the page's top switch: settings(true, false, true, true) is
// a muted conversation with sound off, shown with "notificationsEnabled" unchecked. The other
// three match their switches directly.
ConversationNotificationOverride settings(bool muted, bool sound, bool vibration, bool popup)
{
    return {.muted = muted, .soundEnabled = sound, .vibrationEnabled = vibration, .popupEnabled = popup};
}

} // namespace

// One conversation's notification switches: the summary line and the page over the real store.
class TestNotificationSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<QQuickItem> _page;

    // Returns null when the page fails to load or to be created, so callers check the result
    // before using it. The view model is read from the page's own property; nothing here takes
    // ownership of it.
    ConversationNotificationSettingsScreenViewModel *_open()
    {
        _window = themedWindow(*_engine, 420, 560);
        QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/Talvo/Info/ConversationNotificationSettingsScreen.qml")));
        // A qrc URL is loaded synchronously, so load errors are already known here.
        if (component.isError()) {
            qWarning() << component.errors();
            return nullptr;
        }
        // The id and title go in as initial properties, so they are set before the page's creation
        // completes.
        _page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("conversationId"), mutedConversation}, {QStringLiteral("title"), QStringLiteral("Design team")}})));
        if (!_page) {
            qWarning() << component.errors();
            return nullptr;
        }
        // This sets only the visual parent, while _page keeps ownership. Without it the page would
        // not be drawn in the window or receive its clicks.
        _page->setParentItem(_window->contentItem());
        _page->setSize(_window->size());
        return _page->property("viewModel").value<ConversationNotificationSettingsScreenViewModel *>();
    }
    QQuickItem *_item(const QString &name) { return QmlTestSupport::findItem(_window.get(), name); }
    // Each row has two items: "soundEnabled" is the row, whose enabled state is checked, and
    // "soundEnabledSwitch" is the toggle inside, whose checked state is read here. The row must
    // exist.
    bool _switchOn(const QString &row) { return _item(row + QStringLiteral("Switch"))->property("checked").toBool(); }
    void _click(const QString &name)
    {
        QQuickItem *item = _item(name);
        // The click needs window coordinates, so the item's centre is mapped to the scene first.
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // What the settings file holds for the conversation, read back as the store would.
    std::optional<ConversationNotificationOverride> _stored() const
    {
        // A missing file and a file without an entry for the conversation both give nullopt. A
        // test that must tell them apart also checks that the file exists.
        QFile file(_profile->filePath(settingsFile));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const auto settings = ConversationNotificationSettings::fromJson(QJsonDocument::fromJson(file.readAll()).object());
        if (!settings.conversations.contains(mutedConversation)) {
            return std::nullopt;
        }
        return settings.conversations.value(mutedConversation);
    }
    QString _summary() { return _item(QStringLiteral("notificationSummary"))->property("text").toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls fixes its style when the controls are first loaded, so this comes
        // before any page.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance();
    }
    void init()
    {
        QmlTestSupport::failOnAnyWarning();
        _profile = std::make_unique<TemporaryProfile>();
        ConversationNotificationSettingsStore::instance().resetForTesting();
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanup()
    {
        // The page goes before the window that shows it, and both before the engine the page was
        // created with. The store is reset while the profile still exists.
        _page.reset();
        _window.reset();
        _engine.reset();
        ConversationNotificationSettingsStore::instance().resetForTesting();
        _profile.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    // Muted outranks everything, so muting with sound off still reads just "Muted". Otherwise the
    // summary names the parts that are off, in the order sound, vibration, pop-up: (false, false,
    // true, false) gives "Custom: Sound, Pop-up".
    void summary_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ConversationNotificationOverride>("settings");
        QTest::addColumn<QString>("summary");
        QTest::newRow("defaults en") << "en" << settings(false, true, true, true) << "Default settings";
        QTest::newRow("defaults ru") << "ru" << settings(false, true, true, true) << "По умолчанию";
        QTest::newRow("muted with sound off en") << "en" << settings(true, false, true, true) << "Muted";
        QTest::newRow("muted ru") << "ru" << settings(true, true, true, true) << "Отключены";
        QTest::newRow("sound and pop-up off en") << "en" << settings(false, false, true, false) << "Custom: Sound, Pop-up";
        QTest::newRow("sound and pop-up off ru") << "ru" << settings(false, false, true, false)
                                                 << "Свои настройки: Звук, Всплывающее окно";
        QTest::newRow("sound and vibration off en") << "en" << settings(false, false, false, true) << "Custom: Sound, Vibration";
        QTest::newRow("all parts off ru") << "ru" << settings(false, false, false, false)
                                          << "Свои настройки: Звук, Вибрация, Всплывающее окно";
        QTest::newRow("vibration off en") << "en" << settings(false, true, false, true) << "Custom: Vibration";
    }
    // Needs no page: the summary is a static function of the settings and the current language, so
    // the language is set before the call.
    void summary()
    {
        QFETCH(QString, language);
        QFETCH(ConversationNotificationOverride, settings);
        QFETCH(QString, summary);
        LocaleNotifier::instance().setValue(language);
        QCOMPARE(ConversationNotificationSettingsScreen::summaryFor(settings), summary);
    }

    void aConversationNeverConfiguredShowsTheDefaults()
    {
        // Nothing was stored beforehand, so all four switches are on and there is nothing to
        // reset.
        QVERIFY(_open());
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QCOMPARE(_summary(), QStringLiteral("Default settings"));
        for (const char *row : {"notificationsEnabled", "soundEnabled", "vibrationEnabled", "popupEnabled"}) {
            QVERIFY2(_switchOn(QString::fromLatin1(row)), row);
            QVERIFY2(_item(QString::fromLatin1(row))->isEnabled(), row);
        }
        QVERIFY(!_item(QStringLiteral("resetNotifications"))->isEnabled());
        QCOMPARE(_item(QStringLiteral("notificationTitle"))->property("text").toString(), QStringLiteral("Design team"));
    }

    void mutingKeepsThePartsShownButDisabledAndTheFileHoldsIt()
    {
        auto *model = _open();
        QVERIFY(model);
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // The two clicks build up {muted, sound off}: the first changes only the sound, the second
        // only the mute. Each is awaited through the summary, and the plain checks that follow
        // depend on that wait.
        _click(QStringLiteral("soundEnabledSwitch"));
        QTRY_COMPARE(_summary(), QStringLiteral("Custom: Sound"));
        QVERIFY(!_switchOn(QStringLiteral("soundEnabled")));
        QVERIFY(_item(QStringLiteral("resetNotifications"))->isEnabled());
        _click(QStringLiteral("notificationsEnabledSwitch"));
        QTRY_COMPARE(_summary(), QStringLiteral("Muted"));
        QVERIFY(!_switchOn(QStringLiteral("notificationsEnabled")));
        for (const char *row : {"soundEnabled", "vibrationEnabled", "popupEnabled"}) {
            QVERIFY2(!_item(QString::fromLatin1(row))->isEnabled(), row);
        }
        // The rows are disabled but keep their own values: sound stays off, vibration stays on.
        // Muting must not overwrite them, or unmuting would lose the user's choice.
        QVERIFY(!_switchOn(QStringLiteral("soundEnabled")));
        QVERIFY(_switchOn(QStringLiteral("vibrationEnabled")));
        QTRY_COMPARE(_stored(), std::optional(settings(true, false, true, true)));
        QCOMPARE(ConversationNotificationSettingsStore::instance().settingsFor(mutedConversation), settings(true, false, true, true));

        _click(QStringLiteral("resetNotifications"));
        QTRY_COMPARE(_summary(), QStringLiteral("Default settings"));
        // The file must still exist and only the entry be gone. Without the existence check a
        // missing file would pass too.
        QTRY_VERIFY(QFile::exists(_profile->filePath(settingsFile)) && !_stored());
        QVERIFY(!_item(QStringLiteral("resetNotifications"))->isEnabled());
        QVERIFY(_item(QStringLiteral("soundEnabled"))->isEnabled());
    }

    void soundOffAndOnAgainIsTheDefaultOnceMore()
    {
        auto *model = _open();
        QVERIFY(model);
        // Goes through the model without clicks. The first change has to show before the second is
        // made; settings equal to the defaults then leave no entry in the file.
        model->setSoundEnabled(false);
        QTRY_VERIFY(model->resettable());
        model->setSoundEnabled(true);
        QTRY_VERIFY(!model->resettable());
        QCOMPARE(model->summary(), QStringLiteral("Default settings"));
        QVERIFY(!_stored());
    }

    void mutedPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("summary");
        QTest::newRow("en") << "en" << "Muted";
        QTest::newRow("ru") << "ru" << "Отключены";
    }
    void mutedPage()
    {
        QFETCH(QString, language);
        QFETCH(QString, summary);
        LocaleNotifier::instance().setValue(language);
        // The theme is tied to the language, so the two rows also cover light and dark.
        ThemeNotifier::instance().setValue(language == u"en" ? ThemeMode::light : ThemeMode::dark);
        // Stored before the page opens, so this tests the first reading of existing settings and
        // not a live change.
        TestAsync::run(ConversationNotificationSettingsStore::instance().updateConversation(
            mutedConversation, {.muted = true, .vibrationEnabled = false}));
        QVERIFY(_open());
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QCOMPARE(_summary(), summary);
        QVERIFY(!_item(QStringLiteral("vibrationEnabled"))->isEnabled());
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("notifications-muted-") + language);
    }
};

TALVO_TEST_MAIN(TestNotificationSettings)
#include "tst_notificationsettings.moc"
