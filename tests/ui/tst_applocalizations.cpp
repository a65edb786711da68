#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

namespace {

// Without a value no language is picked, and the system language decides.
void useLanguage(const std::optional<QString> &language)
{
    LocaleNotifier::instance().setValue(language);
}

} // namespace

class TestAppLocalizations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QmlTestSupport::failOnAnyWarning(); }
    void cleanup()
    {
        AppLocalizations::setSystemLanguage({});
        useLanguage(std::nullopt);
    }

    // English has one form for 1 and another for the rest, 0 included. Russian has three, mostly
    // chosen by the last digit: 1 and 21 share one, 2 and 22 the next, 0 and 5 the third. 12 ends
    // in 2 but takes the third form, so a rule that looks at the last digit alone fails on that
    // row.
    void countsTakeTheirLanguagesPluralForms_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QString>("blocklist");
        const auto row = [](const char *name, const char *lang, int n, const char *sessions, const char *blocklist) {
            // The expected texts hold Cyrillic letters and have to be read as UTF-8; the language
            // codes are plain ASCII.
            QTest::newRow(name) << QString::fromLatin1(lang) << n << QString::fromUtf8(sessions)
                                << QString::fromUtf8(blocklist);
        };
        row("en 0", "en", 0, "0 linked devices", "0 contacts with call restrictions");
        row("en 1", "en", 1, "1 linked device", "1 contact with call restrictions");
        row("en 2", "en", 2, "2 linked devices", "2 contacts with call restrictions");
        row("ru 0", "ru", 0, "0 привязанных устройств", "0 контактов с ограничением звонков");
        row("ru 1", "ru", 1, "1 привязанное устройство", "1 контакт с ограничением звонков");
        row("ru 2", "ru", 2, "2 привязанных устройства", "2 контакта с ограничением звонков");
        row("ru 5", "ru", 5, "5 привязанных устройств", "5 контактов с ограничением звонков");
        row("ru 12", "ru", 12, "12 привязанных устройств", "12 контактов с ограничением звонков");
        row("ru 21", "ru", 21, "21 привязанное устройство", "21 контакт с ограничением звонков");
        row("ru 22", "ru", 22, "22 привязанных устройства", "22 контакта с ограничением звонков");
    }
    void countsTakeTheirLanguagesPluralForms()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        useLanguage(language);
        const auto &texts = AppLocalizations::instance();
        // Checked first, so that a language that was not applied is not mistaken for a wrong
        // plural.
        QCOMPARE(texts.localeName(), language);
        QTEST(texts.privacySessionsCount(count), "sessions");
        QTEST(texts.privacyCallBlocklistCount(count), "blocklist");
    }

    // Walks the properties of the meta-object, so a newly added text property is covered without a
    // change here. Texts that take an argument are methods and are not reached this way; one of
    // them is compared at the end.
    void everyTextHasItsOwnRussianForm()
    {
        const auto &texts = AppLocalizations::instance();
        const QMetaObject *meta = texts.metaObject();
        QHash<QString, QString> english;
        useLanguage(QStringLiteral("en"));
        // Starting at propertyOffset() leaves out inherited properties such as objectName. All
        // English texts are stored before the switch, because the same instance gives Russian ones
        // afterwards.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            english.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(&texts).toString());
        }
        useLanguage(QStringLiteral("ru"));
        // Besides the two titles, localeName is skipped as a language code and current as an
        // object, which has no text form and would fail as empty.
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            // The product's name and the delete dialog's title read the same in both languages.
            if (it.key() == u"appTitle" || it.key() == u"oblivionTitle" || it.key() == u"localeName"
                || it.key() == u"current") {
                continue;
            }
            const QString russian = meta->property(meta->indexOfProperty(it.key().toLatin1())).read(&texts).toString();
            // The property name is the failure message, as the loop would otherwise not tell which
            // text is untranslated.
            QVERIFY2(!russian.isEmpty() && russian != it.value(), qPrintable(it.key()));
        }
        QCOMPARE(texts.appTitle(), QStringLiteral("talvo"));
        QCOMPARE(texts.serverUnavailable(), QStringLiteral("Не удаётся связаться с сервером. Проверьте подключение и попробуйте снова."));
        QCOMPARE(texts.serverUnreachable(QStringLiteral("[::1]:4443")),
                 QStringLiteral("Не удаётся связаться с сервером [::1]:4443. Проверьте подключение и попробуйте снова."));
    }

    // An empty "picked" means no choice was made. Then "ru-RU" gives "ru" with the region dropped,
    // and "de-DE", which has no texts here, falls back to "en". A picked language wins over
    // either.
    void theSystemLanguageDecidesUnlessOneWasPicked_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("russian system") << "ru-RU" << QString() << "ru";
        QTest::newRow("german system") << "de-DE" << QString() << "en";
        QTest::newRow("english system") << "en-US" << QString() << "en";
        QTest::newRow("picked english on a russian system") << "ru-RU" << "en" << "en";
        QTest::newRow("picked russian on a german system") << "de-DE" << "ru" << "ru";
    }
    void theSystemLanguageDecidesUnlessOneWasPicked()
    {
        QFETCH(QString, system);
        QFETCH(QString, picked);
        // The lambda keeps its own copy of the string, since it stays installed until cleanup(),
        // after this function's variables are gone.
        AppLocalizations::setSystemLanguage([system] { return system; });
        useLanguage(picked.isEmpty() ? std::nullopt : std::optional(picked));
        QTEST(AppLocalizations::instance().localeName(), "expected");
    }

    void aLanguageSwitchChangesShownTextWithoutReloading()
    {
        useLanguage(QStringLiteral("en"));
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The two bindings cover both ways to use a text. A method call alone gives QML nothing to
        // watch; reading the current property first makes the counted binding run again on a
        // language change.
        component.setData("import QtQuick\nimport Talvo\nItem {\n"
                          "property string plain: AppLocalizations.connecting\n"
                          "property string counted: AppLocalizations.current.privacySessionsCount(21)\n}",
                          QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        QCOMPARE(item->property("plain").toString(), QStringLiteral("Connecting..."));
        QCOMPARE(item->property("counted").toString(), QStringLiteral("21 linked devices"));
        // No event loop runs between the switch and the checks, so both bindings have to update
        // within the call. 21 is plural in English but takes the singular form in Russian, so the
        // form has to change along with the words.
        useLanguage(QStringLiteral("ru"));
        QCOMPARE(item->property("plain").toString(), QStringLiteral("Подключаемся..."));
        QCOMPARE(item->property("counted").toString(), QStringLiteral("21 привязанное устройство"));
    }
};

TALVO_TEST_MAIN(TestAppLocalizations)
#include "tst_applocalizations.moc"
