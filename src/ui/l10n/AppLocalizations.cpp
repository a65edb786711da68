/*
 * Chooses between Russian and English, puts the matching Qt translator into the application and
 * hands out the interface texts through tr(). reload() makes the choice and _apply() carries it
 * out: the old translator leaves, the new one is installed, the language code is stored, `changed`
 * is emitted and the registered QML engines retranslate. Two function-local statics hold the
 * system language source and the engine list, outside the object, so the static methods can reach
 * them too. The application object has to exist before the first instance() call, because the
 * constructor already installs a translator.
 */
#include "ui/l10n/AppLocalizations.h"

#include "ui/l10n/LocaleNotifier.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>

namespace {

// Takes the first of the system's interface languages, which can differ from the locale used for
// dates and numbers: Russian formats with an English interface give an English code here. The
// locale's own name, such as "ru_RU", stands in when the list is empty, because first() needs at
// least one entry.
QString systemLanguageFromLocale()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QLocale::system().name() : languages.first();
}

// Returned by reference so that setSystemLanguage() can assign to it. Being a local static, it is
// built on first use and does not depend on the order in which other statics are initialised.
AppLocalizations::SystemLanguage &systemLanguageSource()
{
    static AppLocalizations::SystemLanguage source = systemLanguageFromLocale;
    return source;
}

// The engines whose translated bindings follow a language change.
QList<QPointer<QQmlEngine>> &retranslatedEngines()
{
    // A QPointer turns null when its engine is destroyed, so the list neither keeps engines alive
    // nor needs a call on their removal. create() drops the null entries and _apply() skips them.
    static QList<QPointer<QQmlEngine>> engines;
    return engines;
}

} // namespace

// Applies a language before instance() returns, so no caller sees an empty language code. The
// engine list is still empty at this point, because create() adds to it after instance() has
// returned.
AppLocalizations::AppLocalizations()
{
    connect(&LocaleNotifier::instance(), &ChangeNotifier::changed, this, &AppLocalizations::reload);
    // The connection reports later changes; the language in force now has to be fetched once by
    // hand.
    reload();
}

// Builds the object on the first call. A QObject belongs to the thread that creates it, so that
// first call has to come from the interface thread.
AppLocalizations &AppLocalizations::instance()
{
    // Never destroyed: its translator must not outlive the application object at exit.
    static auto *texts = new AppLocalizations;
    return *texts;
}

// The factory the QML engine looks for by this name and signature when it first needs the
// singleton. Several engines get the same object, and each is remembered for retranslation.
AppLocalizations *AppLocalizations::create(QQmlEngine *engine, QJSEngine *)
{
    auto &texts = instance();
    // Without this the engine would count the object as its own and delete it on shutdown, leaving
    // instance() with a dangling reference.
    QJSEngine::setObjectOwnership(&texts, QJSEngine::CppOwnership);
    auto &engines = retranslatedEngines();
    // Null matches the entries whose engine has gone. With one dead engine and a live B, the list
    // [null, B] becomes [B], then [B, C] once C is appended, so restarting engines does not make
    // it grow.
    engines.removeAll(nullptr);
    engines.append(engine);
    return &texts;
}

// An empty function brings the default source back, which keeps reload() from calling an empty
// std::function, an act that throws. The language in force does not change until the next
// reload().
void AppLocalizations::setSystemLanguage(SystemLanguage source)
{
    systemLanguageSource() = source ? std::move(source) : SystemLanguage(systemLanguageFromLocale);
}

// QLocale parses the code, so "ru", "ru_RU" and "ru-RU" all give "ru", while "de" gives "en". An
// empty or malformed code becomes the C locale and so also ends as "en".
QString AppLocalizations::supportedLanguage(const QString &languageCode)
{
    return QLocale(languageCode).language() == QLocale::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

// A picked language wins even when it is not Russian: "en" picked on a Russian system gives "en".
void AppLocalizations::reload()
{
    const auto &picked = LocaleNotifier::instance().value();
    // The first pair of parentheses fetches the stored source, the second calls it. It is asked
    // afresh on each reload without a pick, and not at all when there is one.
    _apply(supportedLanguage(picked ? *picked : systemLanguageSource()()));
}

// Makes no check for an unchanged language, so a repeated reload() swaps, emits and retranslates
// again.
void AppLocalizations::_apply(const QString &language)
{
    // The old translator goes before the new one is loaded, so a failed load falls back to the
    // English source texts instead of leaving the previous language in place. There is none on the
    // first run.
    if (_translator) {
        QCoreApplication::removeTranslator(_translator.get());
        _translator.reset();
    }
    // English has a translation too: its plural forms live there.
    auto translator = std::make_unique<QTranslator>();
    // For "ru" this opens the resource ending in _ru.qm. If loading fails, the new translator is
    // destroyed at the end of the function and _translator stays null.
    if (translator->load(QStringLiteral(":/i18n/talvo_%1.qm").arg(language))) {
        QCoreApplication::installTranslator(translator.get());
        // Installing does not hand over ownership, so the member has to keep the translator alive
        // for as long as it is in use.
        _translator = std::move(translator);
    }
    // Stored before the signal, because slots may call localeName() or locale() at once.
    _localeName = language;
    Q_EMIT changed();
    // `changed` refreshes bindings to this object's properties; retranslate() reaches the qsTr()
    // strings in QML, which depend on none of them. std::as_const keeps the loop from detaching
    // the shared list.
    for (const auto &engine : std::as_const(retranslatedEngines())) {
        if (engine) {
            engine->retranslate();
        }
    }
}

// The getters translate at the moment of the call and cache nothing. The English string is the
// lookup key, so rewording it here cuts it off from its translation until the translation file
// follows.
QString AppLocalizations::appTitle() const { return tr("talvo"); }
QString AppLocalizations::restoringSession() const { return tr("Restoring your saved session..."); }
QString AppLocalizations::connecting() const { return tr("Connecting..."); }
QString AppLocalizations::serverUnavailable() const { return tr("Can't reach the server. Check your connection and try again."); }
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
QString AppLocalizations::viewUnavailable() const { return tr("This cannot open: a part of the program is missing on this computer."); }
QString AppLocalizations::onboardingTitle() const { return tr("Walk in, not log in"); }
QString AppLocalizations::onboardingDefaultNote() const { return tr("No login and password here. Open servers create an account instantly. Closed servers require a one-time invite PIN."); }
QString AppLocalizations::onboardingOpenSubtitle() const { return tr("Registration is open on this server. Create a new account and go straight to chats."); }
QString AppLocalizations::onboardingClosedTitle() const { return tr("Enter Invite PIN"); }
QString AppLocalizations::onboardingClosedSubtitle() const { return tr("This server is in private mode. Registration starts only after a valid invite PIN."); }
QString AppLocalizations::invitePinLabel() const { return tr("Invite PIN"); }
QString AppLocalizations::continueWithPin() const { return tr("Continue with PIN"); }
QString AppLocalizations::createAccount() const { return tr("Create Account"); }
// The second argument keeps entries with the same English words apart, so a translation can word
// the action and the page title differently. linkDeviceTitle() and recoveryTitle() hold the
// "title" halves.
QString AppLocalizations::linkDevice() const { return tr("Link Device", "action"); }
QString AppLocalizations::restoreAccount() const { return tr("Restore Account", "action"); }
QString AppLocalizations::sessionEndedTitle() const { return tr("This session ended"); }
QString AppLocalizations::sessionEndedSubtitle() const { return tr("This device is no longer signed in. Link it again from another device or restore the account with your recovery secret."); }
QString AppLocalizations::sessionEndedNote() const { return tr("Use Link Device while another session is still alive. Use Restore Account only when all live sessions are gone."); }
QString AppLocalizations::oneTimeCodeInvalid() const { return tr("The one-time code is invalid or expired."); }
QString AppLocalizations::enterInvitePin() const { return tr("Enter the invite PIN."); }
QString AppLocalizations::tooManyPinAttempts() const { return tr("Too many wrong PIN attempts. Try again in 5 minutes."); }
QString AppLocalizations::linkDeviceTitle() const { return tr("Link Device", "title"); }
QString AppLocalizations::linkDeviceReady() const { return tr("This device is ready to join your existing talvo account."); }
QString AppLocalizations::linkCodeExpired() const { return tr("The link code is no longer valid. Request a new one."); }
QString AppLocalizations::yourLinkCode() const { return tr("Your link code:"); }
QString AppLocalizations::linkCodeHint() const { return tr("Enter this code on your main device: Settings → Linked Devices → Approve Device Code."); }
QString AppLocalizations::waitingForApproval() const { return tr("Waiting for approval..."); }
QString AppLocalizations::requestNewCode() const { return tr("Request New Code"); }
QString AppLocalizations::back() const { return tr("Back"); }
QString AppLocalizations::recoveryTitle() const { return tr("Restore Account", "title"); }
QString AppLocalizations::recoveryIntro() const { return tr("Enter your UIN and recovery secret to restore access to your account on this device."); }
QString AppLocalizations::importRecoveryKit() const { return tr("Import Recovery Kit"); }
QString AppLocalizations::serverLabel() const { return tr("Server"); }
QString AppLocalizations::recoverySecretLabel() const { return tr("Recovery secret"); }
QString AppLocalizations::enterUin() const { return tr("Enter your UIN number."); }
QString AppLocalizations::enterRecoverySecret() const { return tr("Enter your recovery secret."); }
QString AppLocalizations::recoveryKitLoaded() const { return tr("Recovery kit loaded."); }
QString AppLocalizations::invalidRecoveryKit() const { return tr("This file is not a valid talvo recovery kit."); }
QString AppLocalizations::recoverySecretTitle() const { return tr("Recovery Secret"); }
QString AppLocalizations::recoverySecretKeepSafe() const { return tr("Keep this secret safe. It's the only way to recover your account."); }
QString AppLocalizations::recoverySecretNote() const { return tr("Use Link Device while another session is still alive. Use the recovery secret or an exported recovery kit only when all sessions are gone. Restored devices start with a fresh local encrypted cache and resync from the server."); }
QString AppLocalizations::copySecret() const { return tr("Copy Secret to Clipboard"); }
QString AppLocalizations::secretCopied() const { return tr("Secret copied."); }
QString AppLocalizations::shareRecoveryKit() const { return tr("Share Recovery Kit"); }
QString AppLocalizations::ok() const { return tr("OK"); }
QString AppLocalizations::noRecoverySecret() const { return tr("This device does not have a recovery secret yet."); }
QString AppLocalizations::myQrCode() const { return tr("My QR Code"); }
QString AppLocalizations::qrHint() const { return tr("Others can scan this code to add you as a contact."); }
QString AppLocalizations::guestPinTitle() const { return tr("Guest PIN"); }
QString AppLocalizations::shareWithGuest() const { return tr("Share it with the guest."); }
QString AppLocalizations::expiresIn() const { return tr("Expires in "); }
QString AppLocalizations::oblivionTitle() const { return tr("Oblivion"); }
QString AppLocalizations::oblivionWarning() const { return tr("This will permanently delete your account and erase all messages you have sent. This action cannot be undone."); }
QString AppLocalizations::oblivionFieldLabel() const { return tr("Type DELETE to confirm"); }
QString AppLocalizations::confirmationWord() const { return tr("DELETE"); }
QString AppLocalizations::cancel() const { return tr("Cancel"); }
QString AppLocalizations::deleteForever() const { return tr("Delete Forever"); }
QString AppLocalizations::linkedDevicesTitle() const { return tr("Linked Devices"); }
QString AppLocalizations::revokeConfirm() const { return tr("Revoke this device? It will be logged out and removed."); }
QString AppLocalizations::revoke() const { return tr("Revoke"); }
QString AppLocalizations::approveLinkTitle() const { return tr("Approve Link Code"); }
QString AppLocalizations::approveLinkText() const { return tr("Enter the temporary code shown on the device you want to add."); }
QString AppLocalizations::linkCodeLabel() const { return tr("Link Code"); }
QString AppLocalizations::approve() const { return tr("Approve"); }
QString AppLocalizations::deviceApproved() const { return tr("Device approved."); }
QString AppLocalizations::noOtherDevices() const { return tr("No other devices linked."); }
QString AppLocalizations::thisDevice() const { return tr("This device"); }
QString AppLocalizations::approveDeviceCode() const { return tr("Approve Device Code"); }

// The server name goes in after translation, so a translation may place %1 wherever its grammar
// wants it.
QString AppLocalizations::serverUnreachable(const QString &server) const
{
    return tr("Can't reach the server %1. Check your connection and try again.").arg(server);
}

// tr() replaces %n with the count and also uses it to pick the plural form: in Russian 1, 3 and 5
// take three different ones. Without a loaded translation the source text shows, as in "5 linked
// device(s)". The nullptr fills the disambiguation argument to reach the count.
QString AppLocalizations::privacySessionsCount(int count) const
{
    return tr("%n linked device(s)", nullptr, count);
}

// Picks its form as privacySessionsCount() does. The form does not follow size alone: in Russian
// 21 takes the form of 1, while 11 takes that of 5.
QString AppLocalizations::privacyCallBlocklistCount(int count) const
{
    return tr("%n contact(s) with call restrictions", nullptr, count);
}
