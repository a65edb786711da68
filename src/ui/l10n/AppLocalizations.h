/*
 * Gives C++ and QML one object from which to read the interface texts, the language code and a
 * matching QLocale. The properties share a single notify signal, so one emission after a language
 * switch refreshes the bindings to them. Texts that take an argument are invokables instead, and
 * `current` gives their bindings a property to depend on. C++ comes in through instance() and QML
 * through create(), both reaching the same object. A new plain text needs a property, a getter
 * declaration and a definition that calls tr().
 */
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTranslator>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// Pointers are enough for the declarations below, so the engine's header stays out of the files
// that include this one.
class QQmlEngine;
class QJSEngine;

// The interface texts of the active language, English or Russian. English is the source language;
// Russian comes from the translation compiled into the program. The language is the one the user
// picked (LocaleNotifier), else the system's when it is Russian, else English.
//
// One process-wide instance, living on the interface thread. A language change swaps the installed
// translator, announces `changed` (every text property notifies with it) and retranslates the QML
// engines that use it, so nothing has to be loaded again.
class AppLocalizations final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // "en" or "ru".
    Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
    // This object again, notifying on every language change: a binding that calls an invokable
    // text through it (AppLocalizations.current.privacySessionsCount(n)) follows the language.
    Q_PROPERTY(AppLocalizations *current READ current NOTIFY changed)
    Q_PROPERTY(QString appTitle READ appTitle NOTIFY changed)
    Q_PROPERTY(QString restoringSession READ restoringSession NOTIFY changed)
    Q_PROPERTY(QString connecting READ connecting NOTIFY changed)
    Q_PROPERTY(QString serverUnavailable READ serverUnavailable NOTIFY changed)
    Q_PROPERTY(QString retry READ retry NOTIFY changed)
    Q_PROPERTY(QString deviceRevoked READ deviceRevoked NOTIFY changed)
    Q_PROPERTY(QString tabContacts READ tabContacts NOTIFY changed)
    Q_PROPERTY(QString tabCalls READ tabCalls NOTIFY changed)
    Q_PROPERTY(QString tabChats READ tabChats NOTIFY changed)
    Q_PROPERTY(QString tabTasks READ tabTasks NOTIFY changed)
    Q_PROPERTY(QString tabSettings READ tabSettings NOTIFY changed)
    Q_PROPERTY(QString callSelfBusy READ callSelfBusy NOTIFY changed)
    Q_PROPERTY(QString callPeerBusy READ callPeerBusy NOTIFY changed)
    Q_PROPERTY(QString callSomeoneBusy READ callSomeoneBusy NOTIFY changed)
    Q_PROPERTY(QString fileAccessRequested READ fileAccessRequested NOTIFY changed)
    Q_PROPERTY(QString fileAccessFull READ fileAccessFull NOTIFY changed)
    Q_PROPERTY(QString fileAccessReadOnly READ fileAccessReadOnly NOTIFY changed)
    Q_PROPERTY(QString featureUnavailable READ featureUnavailable NOTIFY changed)
    Q_PROPERTY(QString viewUnavailable READ viewUnavailable NOTIFY changed)

    // Onboarding, device linking, recovery and the account dialogs and pages.
    Q_PROPERTY(QString onboardingTitle READ onboardingTitle NOTIFY changed)
    Q_PROPERTY(QString onboardingDefaultNote READ onboardingDefaultNote NOTIFY changed)
    Q_PROPERTY(QString onboardingOpenSubtitle READ onboardingOpenSubtitle NOTIFY changed)
    Q_PROPERTY(QString onboardingClosedTitle READ onboardingClosedTitle NOTIFY changed)
    Q_PROPERTY(QString onboardingClosedSubtitle READ onboardingClosedSubtitle NOTIFY changed)
    Q_PROPERTY(QString invitePinLabel READ invitePinLabel NOTIFY changed)
    Q_PROPERTY(QString continueWithPin READ continueWithPin NOTIFY changed)
    Q_PROPERTY(QString createAccount READ createAccount NOTIFY changed)
    Q_PROPERTY(QString linkDevice READ linkDevice NOTIFY changed)
    Q_PROPERTY(QString restoreAccount READ restoreAccount NOTIFY changed)
    Q_PROPERTY(QString sessionEndedTitle READ sessionEndedTitle NOTIFY changed)
    Q_PROPERTY(QString sessionEndedSubtitle READ sessionEndedSubtitle NOTIFY changed)
    Q_PROPERTY(QString sessionEndedNote READ sessionEndedNote NOTIFY changed)
    Q_PROPERTY(QString oneTimeCodeInvalid READ oneTimeCodeInvalid NOTIFY changed)
    Q_PROPERTY(QString enterInvitePin READ enterInvitePin NOTIFY changed)
    Q_PROPERTY(QString tooManyPinAttempts READ tooManyPinAttempts NOTIFY changed)
    Q_PROPERTY(QString linkDeviceTitle READ linkDeviceTitle NOTIFY changed)
    Q_PROPERTY(QString linkDeviceReady READ linkDeviceReady NOTIFY changed)
    Q_PROPERTY(QString linkCodeExpired READ linkCodeExpired NOTIFY changed)
    Q_PROPERTY(QString yourLinkCode READ yourLinkCode NOTIFY changed)
    Q_PROPERTY(QString linkCodeHint READ linkCodeHint NOTIFY changed)
    Q_PROPERTY(QString waitingForApproval READ waitingForApproval NOTIFY changed)
    Q_PROPERTY(QString requestNewCode READ requestNewCode NOTIFY changed)
    Q_PROPERTY(QString back READ back NOTIFY changed)
    Q_PROPERTY(QString recoveryTitle READ recoveryTitle NOTIFY changed)
    Q_PROPERTY(QString recoveryIntro READ recoveryIntro NOTIFY changed)
    Q_PROPERTY(QString importRecoveryKit READ importRecoveryKit NOTIFY changed)
    Q_PROPERTY(QString serverLabel READ serverLabel NOTIFY changed)
    Q_PROPERTY(QString recoverySecretLabel READ recoverySecretLabel NOTIFY changed)
    Q_PROPERTY(QString enterUin READ enterUin NOTIFY changed)
    Q_PROPERTY(QString enterRecoverySecret READ enterRecoverySecret NOTIFY changed)
    Q_PROPERTY(QString recoveryKitLoaded READ recoveryKitLoaded NOTIFY changed)
    Q_PROPERTY(QString invalidRecoveryKit READ invalidRecoveryKit NOTIFY changed)
    Q_PROPERTY(QString recoverySecretTitle READ recoverySecretTitle NOTIFY changed)
    Q_PROPERTY(QString recoverySecretKeepSafe READ recoverySecretKeepSafe NOTIFY changed)
    Q_PROPERTY(QString recoverySecretNote READ recoverySecretNote NOTIFY changed)
    Q_PROPERTY(QString copySecret READ copySecret NOTIFY changed)
    Q_PROPERTY(QString secretCopied READ secretCopied NOTIFY changed)
    Q_PROPERTY(QString shareRecoveryKit READ shareRecoveryKit NOTIFY changed)
    Q_PROPERTY(QString ok READ ok NOTIFY changed)
    Q_PROPERTY(QString noRecoverySecret READ noRecoverySecret NOTIFY changed)
    Q_PROPERTY(QString myQrCode READ myQrCode NOTIFY changed)
    Q_PROPERTY(QString qrHint READ qrHint NOTIFY changed)
    Q_PROPERTY(QString guestPinTitle READ guestPinTitle NOTIFY changed)
    Q_PROPERTY(QString shareWithGuest READ shareWithGuest NOTIFY changed)
    Q_PROPERTY(QString expiresIn READ expiresIn NOTIFY changed)
    Q_PROPERTY(QString oblivionTitle READ oblivionTitle NOTIFY changed)
    Q_PROPERTY(QString oblivionWarning READ oblivionWarning NOTIFY changed)
    Q_PROPERTY(QString oblivionFieldLabel READ oblivionFieldLabel NOTIFY changed)
    Q_PROPERTY(QString confirmationWord READ confirmationWord NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString deleteForever READ deleteForever NOTIFY changed)
    Q_PROPERTY(QString linkedDevicesTitle READ linkedDevicesTitle NOTIFY changed)
    Q_PROPERTY(QString revokeConfirm READ revokeConfirm NOTIFY changed)
    Q_PROPERTY(QString revoke READ revoke NOTIFY changed)
    Q_PROPERTY(QString approveLinkTitle READ approveLinkTitle NOTIFY changed)
    Q_PROPERTY(QString approveLinkText READ approveLinkText NOTIFY changed)
    Q_PROPERTY(QString linkCodeLabel READ linkCodeLabel NOTIFY changed)
    Q_PROPERTY(QString approve READ approve NOTIFY changed)
    Q_PROPERTY(QString deviceApproved READ deviceApproved NOTIFY changed)
    Q_PROPERTY(QString noOtherDevices READ noOtherDevices NOTIFY changed)
    Q_PROPERTY(QString thisDevice READ thisDevice NOTIFY changed)
    Q_PROPERTY(QString approveDeviceCode READ approveDeviceCode NOTIFY changed)

public:
    // The system's interface language as a language code; tests install their own.
    using SystemLanguage = std::function<QString()>;

    // The reference stays good until the process ends, so callers may keep it but must not delete
    // the object. The first call needs a living application object.
    static AppLocalizations &instance();
    // The instance handed to QML; it stays owned by C++.
    static AppLocalizations *create(QQmlEngine *engine, QJSEngine *);
    // Replaces the source for the whole process; an empty function restores the default. It does
    // not switch the language by itself, so reload() has to follow, and the source has no
    // influence while the user has a language picked.
    static void setSystemLanguage(SystemLanguage source);

    // "ru" for a Russian language code, "en" for any other.
    static QString supportedLanguage(const QString &languageCode);

    // Holds the language that was asked for, even when its translation could not be loaded and the
    // texts fall back to English. The constructor sets it, so it is not empty in a finished
    // object.
    QString localeName() const { return _localeName; }
    // The interface language's locale, for dates and times.
    QLocale locale() const { return QLocale(_localeName == u"ru" ? QLocale::Russian : QLocale::English); }
    // The pointer is the same each time. Bindings run again because of the notification, not
    // because the value differs, and so call the invokable text once more in the new language.
    AppLocalizations *current() { return this; }
    // The text getters return a translated copy. A string that C++ code has kept stays in the old
    // language after a switch, so it has to be read again on `changed`.
    QString appTitle() const;
    QString restoringSession() const;
    QString connecting() const;
    QString serverUnavailable() const;
    QString retry() const;
    QString deviceRevoked() const;
    QString tabContacts() const;
    QString tabCalls() const;
    QString tabChats() const;
    QString tabTasks() const;
    QString tabSettings() const;
    QString callSelfBusy() const;
    QString callPeerBusy() const;
    QString callSomeoneBusy() const;
    QString fileAccessRequested() const;
    QString fileAccessFull() const;
    QString fileAccessReadOnly() const;
    QString featureUnavailable() const;
    QString viewUnavailable() const;
    QString onboardingTitle() const;
    QString onboardingDefaultNote() const;
    QString onboardingOpenSubtitle() const;
    QString onboardingClosedTitle() const;
    QString onboardingClosedSubtitle() const;
    QString invitePinLabel() const;
    QString continueWithPin() const;
    QString createAccount() const;
    // The label of the action. linkDeviceTitle() has the same English words but its own
    // translation entry, so the two are not interchangeable in Russian.
    QString linkDevice() const;
    // The label of the action; its counterpart for the page heading is recoveryTitle().
    QString restoreAccount() const;
    QString sessionEndedTitle() const;
    QString sessionEndedSubtitle() const;
    // Quotes the labels of linkDevice() and restoreAccount(). Renaming either one calls for a
    // change here, and a translation has to use the same names as its buttons.
    // recoverySecretNote() quotes the first of them as well.
    QString sessionEndedNote() const;
    QString oneTimeCodeInvalid() const;
    QString enterInvitePin() const;
    // The waiting time of 5 minutes is part of the fixed text and not an argument, so a different
    // limit needs a new text and a new translation.
    QString tooManyPinAttempts() const;
    QString linkDeviceTitle() const;
    QString linkDeviceReady() const;
    QString linkCodeExpired() const;
    QString yourLinkCode() const;
    // Spells out a menu path made of the words of tabSettings(), linkedDevicesTitle() and
    // approveDeviceCode(). The four texts have to change together, in the translation too, or the
    // hint leads to an entry that is not there. The arrows are not ASCII and tr() reads its source
    // as UTF-8, so the source file has to stay in that encoding.
    QString linkCodeHint() const;
    QString waitingForApproval() const;
    QString requestNewCode() const;
    QString back() const;
    QString recoveryTitle() const;
    QString recoveryIntro() const;
    QString importRecoveryKit() const;
    QString serverLabel() const;
    QString recoverySecretLabel() const;
    QString enterUin() const;
    QString enterRecoverySecret() const;
    QString recoveryKitLoaded() const;
    QString invalidRecoveryKit() const;
    QString recoverySecretTitle() const;
    QString recoverySecretKeepSafe() const;
    QString recoverySecretNote() const;
    QString copySecret() const;
    QString secretCopied() const;
    QString shareRecoveryKit() const;
    QString ok() const;
    QString noRecoverySecret() const;
    QString myQrCode() const;
    QString qrHint() const;
    QString guestPinTitle() const;
    QString shareWithGuest() const;
    // Ends with a space that belongs to the text, so a remaining time can follow it directly. A
    // translation has to keep that space.
    QString expiresIn() const;
    QString oblivionTitle() const;
    QString oblivionWarning() const;
    // Contains the word that confirmationWord() returns. A translation has to use the same word in
    // both, or the label asks the user to type something else.
    QString oblivionFieldLabel() const;
    // Translated like the other texts, so its value can change with the language. Code that
    // compares input with it should read it at that moment and not keep an earlier copy.
    QString confirmationWord() const;
    QString cancel() const;
    QString deleteForever() const;
    QString linkedDevicesTitle() const;
    QString revokeConfirm() const;
    QString revoke() const;
    QString approveLinkTitle() const;
    QString approveLinkText() const;
    QString linkCodeLabel() const;
    QString approve() const;
    QString deviceApproved() const;
    QString noOtherDevices() const;
    QString thisDevice() const;
    QString approveDeviceCode() const;

    // That the server, named "host:port", does not answer.
    Q_INVOKABLE QString serverUnreachable(const QString &server) const;
    // The count is both shown and used to choose the plural form. Zero has no wording of its own:
    // in English it takes the plural form, like 2 or 5.
    Q_INVOKABLE QString privacySessionsCount(int count) const;
    // Takes the number of contacts, with the same plural handling; the caller does the counting.
    Q_INVOKABLE QString privacyCallBlocklistCount(int count) const;

    // Follows LocaleNotifier and the system language again; tests call it after replacing the latter.
    void reload();

Q_SIGNALS:
    // Emitted once the new translator and the language code are in place, so slots can read texts
    // straight away; the QML engines retranslate after it. It also comes when a reload ends in the
    // same language, so it is no proof of a different one.
    void changed();

private:
    // Private so that instance() is the one place that builds the object. It also matters to QML:
    // with a public default constructor the engine would build an instance of its own instead of
    // calling create().
    AppLocalizations();
    // Expects a code from supportedLanguage(), because it goes into the translation's file name as
    // it is.
    void _apply(const QString &language);

    // Written by _apply() alone; locale() derives the QLocale from it, taking anything but "ru" as
    // English.
    QString _localeName;
    // Owns the translator that is installed in the application, which holds just a plain pointer
    // to it. Null before the first _apply() and after a failed load.
    std::unique_ptr<QTranslator> _translator;
};
