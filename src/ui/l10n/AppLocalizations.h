#pragma once

#include <QObject>
#include <QString>
#include <QTranslator>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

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

public:
    // The system's interface language as a language code; tests install their own.
    using SystemLanguage = std::function<QString()>;

    static AppLocalizations &instance();
    // The instance handed to QML; it stays owned by C++.
    static AppLocalizations *create(QQmlEngine *engine, QJSEngine *);
    static void setSystemLanguage(SystemLanguage source);

    // "ru" for a Russian language code, "en" for any other.
    static QString supportedLanguage(const QString &languageCode);

    QString localeName() const { return _localeName; }
    AppLocalizations *current() { return this; }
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

    Q_INVOKABLE QString privacySessionsCount(int count) const;
    Q_INVOKABLE QString privacyCallBlocklistCount(int count) const;

    // Follows LocaleNotifier and the system language again; tests call it after replacing the latter.
    void reload();

Q_SIGNALS:
    void changed();

private:
    AppLocalizations();
    void _apply(const QString &language);

    QString _localeName;
    std::unique_ptr<QTranslator> _translator;
};
