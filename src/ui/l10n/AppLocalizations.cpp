#include "ui/l10n/AppLocalizations.h"

#include "ui/l10n/LocaleNotifier.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>

namespace {

QString systemLanguageFromLocale()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QLocale::system().name() : languages.first();
}

AppLocalizations::SystemLanguage &systemLanguageSource()
{
    static AppLocalizations::SystemLanguage source = systemLanguageFromLocale;
    return source;
}

// The engines whose translated bindings follow a language change.
QList<QPointer<QQmlEngine>> &retranslatedEngines()
{
    static QList<QPointer<QQmlEngine>> engines;
    return engines;
}

} // namespace

AppLocalizations::AppLocalizations()
{
    connect(&LocaleNotifier::instance(), &ChangeNotifier::changed, this, &AppLocalizations::reload);
    reload();
}

AppLocalizations &AppLocalizations::instance()
{
    // Never destroyed: its translator must not outlive the application object at exit.
    static auto *texts = new AppLocalizations;
    return *texts;
}

AppLocalizations *AppLocalizations::create(QQmlEngine *engine, QJSEngine *)
{
    auto &texts = instance();
    QJSEngine::setObjectOwnership(&texts, QJSEngine::CppOwnership);
    auto &engines = retranslatedEngines();
    engines.removeAll(nullptr);
    engines.append(engine);
    return &texts;
}

void AppLocalizations::setSystemLanguage(SystemLanguage source)
{
    systemLanguageSource() = source ? std::move(source) : SystemLanguage(systemLanguageFromLocale);
}

QString AppLocalizations::supportedLanguage(const QString &languageCode)
{
    return QLocale(languageCode).language() == QLocale::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

void AppLocalizations::reload()
{
    const auto &picked = LocaleNotifier::instance().value();
    _apply(supportedLanguage(picked ? *picked : systemLanguageSource()()));
}

void AppLocalizations::_apply(const QString &language)
{
    if (_translator) {
        QCoreApplication::removeTranslator(_translator.get());
        _translator.reset();
    }
    // English has a translation too: its plural forms live there.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral(":/i18n/talvo_%1.qm").arg(language))) {
        QCoreApplication::installTranslator(translator.get());
        _translator = std::move(translator);
    }
    _localeName = language;
    Q_EMIT changed();
    for (const auto &engine : std::as_const(retranslatedEngines())) {
        if (engine) {
            engine->retranslate();
        }
    }
}

QString AppLocalizations::appTitle() const { return tr("talvo"); }
QString AppLocalizations::restoringSession() const { return tr("Restoring your saved session..."); }
QString AppLocalizations::connecting() const { return tr("Connecting..."); }
QString AppLocalizations::serverUnavailable() const { return tr("Server unavailable. Start the server and try again."); }
QString AppLocalizations::retry() const { return tr("Retry"); }
QString AppLocalizations::deviceRevoked() const { return tr("Device revoked."); }
QString AppLocalizations::tabContacts() const { return tr("Contacts"); }
QString AppLocalizations::tabCalls() const { return tr("Calls"); }
QString AppLocalizations::tabChats() const { return tr("Chats"); }
QString AppLocalizations::tabTasks() const { return tr("Tasks"); }
QString AppLocalizations::tabSettings() const { return tr("Settings"); }
QString AppLocalizations::callSelfBusy() const { return tr("You already have an active call."); }
QString AppLocalizations::callPeerBusy() const { return tr("The other user is already in another call."); }
QString AppLocalizations::callSomeoneBusy() const { return tr("One of the users is already in another call."); }
QString AppLocalizations::fileAccessRequested() const { return tr("File access requested"); }
QString AppLocalizations::fileAccessFull() const { return tr("Full file access"); }
QString AppLocalizations::fileAccessReadOnly() const { return tr("Read-only file access"); }
QString AppLocalizations::featureUnavailable() const { return tr("This section is not available yet."); }

QString AppLocalizations::privacySessionsCount(int count) const
{
    return tr("%n linked device(s)", nullptr, count);
}

QString AppLocalizations::privacyCallBlocklistCount(int count) const
{
    return tr("%n contact(s) with call restrictions", nullptr, count);
}
