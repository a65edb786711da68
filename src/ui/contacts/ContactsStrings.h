/*
 * Declares a QML singleton whose read-only properties are the screen's labels, hints and notices.
 * All of them share one change signal, so a single emission makes each binding read its text
 * again. A new text needs four things in step: a property, a getter here, its definition, and a
 * ContactsTexts function behind it.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Forward declarations suffice, as both engines appear here only as pointer parameters.
class QQmlEngine;
class QJSEngine;

// The contacts screen's fixed texts for QML, following the active language.
class ContactsStrings final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString contacts READ contacts NOTIFY changed)
    Q_PROPERTY(QString openSavedMessages READ openSavedMessages NOTIFY changed)
    Q_PROPERTY(QString addContact READ addContact NOTIFY changed)
    Q_PROPERTY(QString search READ search NOTIFY changed)
    Q_PROPERTY(QString nothingFound READ nothingFound NOTIFY changed)
    Q_PROPERTY(QString tryAnotherQuery READ tryAnotherQuery NOTIFY changed)
    Q_PROPERTY(QString noContactsYet READ noContactsYet NOTIFY changed)
    Q_PROPERTY(QString noContactsMessage READ noContactsMessage NOTIFY changed)
    Q_PROPERTY(QString bot READ bot NOTIFY changed)
    Q_PROPERTY(QString online READ online NOTIFY changed)
    Q_PROPERTY(QString deleteAction READ deleteAction NOTIFY changed)
    Q_PROPERTY(QString deleteThisChat READ deleteThisChat NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString clear READ clear NOTIFY changed)
    Q_PROPERTY(QString rename READ rename NOTIFY changed)
    Q_PROPERTY(QString voiceCall READ voiceCall NOTIFY changed)
    Q_PROPERTY(QString videoCall READ videoCall NOTIFY changed)
    Q_PROPERTY(QString openChat READ openChat NOTIFY changed)
    Q_PROPERTY(QString allowCalls READ allowCalls NOTIFY changed)
    Q_PROPERTY(QString blockCalls READ blockCalls NOTIFY changed)
    Q_PROPERTY(QString disableInvisibility READ disableInvisibility NOTIFY changed)
    Q_PROPERTY(QString invisibleCalls READ invisibleCalls NOTIFY changed)
    Q_PROPERTY(QString contactName READ contactName NOTIFY changed)
    Q_PROPERTY(QString nameVisibleOnlyToYou READ nameVisibleOnlyToYou NOTIFY changed)
    Q_PROPERTY(QString originalName READ originalName NOTIFY changed)
    Q_PROPERTY(QString leaveEmptyHint READ leaveEmptyHint NOTIFY changed)
    Q_PROPERTY(QString save READ save NOTIFY changed)
    Q_PROPERTY(QString contactNameSaved READ contactNameSaved NOTIFY changed)
    Q_PROPERTY(QString contactNameReset READ contactNameReset NOTIFY changed)
    Q_PROPERTY(QString callsHidden READ callsHidden NOTIFY changed)
    Q_PROPERTY(QString callsBlocked READ callsBlocked NOTIFY changed)
    Q_PROPERTY(QString callPrivacyReset READ callPrivacyReset NOTIFY changed)
    Q_PROPERTY(QString noteDeleted READ noteDeleted NOTIFY changed)
    Q_PROPERTY(QString noteSaved READ noteSaved NOTIFY changed)
    Q_PROPERTY(QString savedMessages READ savedMessages NOTIFY changed)
    Q_PROPERTY(QString userNotFound READ userNotFound NOTIFY changed)
    Q_PROPERTY(QString contactAdded READ contactAdded NOTIFY changed)
    Q_PROPERTY(QString permissionDenied READ permissionDenied NOTIFY changed)
    Q_PROPERTY(QString uinOrUsername READ uinOrUsername NOTIFY changed)

public:
    // QML obtains the instance through this static function, whose name and signature are fixed by
    // Qt's singleton registration. Calling it again returns the same object.
    static ContactsStrings *create(QQmlEngine *, QJSEngine *);

    // Getters return by value and read the active language at the time of the call, so a string
    // kept by a caller does not follow a later switch.
    QString contacts() const;
    QString openSavedMessages() const;
    QString addContact() const;
    QString search() const;
    QString nothingFound() const;
    QString tryAnotherQuery() const;
    QString noContactsYet() const;
    QString noContactsMessage() const;
    // This and online() are status words that also appear in row subtitles.
    QString bot() const;
    QString online() const;
    QString deleteAction() const;
    // The label of the delete action in the sheet; deleteThisChat() below is the question, to
    // which the view model adds a line break and the contact's name.
    QString deleteThisChat() const;
    QString cancel() const;
    QString clear() const;
    QString rename() const;
    QString voiceCall() const;
    QString videoCall() const;
    QString openChat() const;
    // The four call privacy labels form two pairs. allowCalls() replaces blockCalls() while calls
    // are blocked, and disableInvisibility() replaces invisibleCalls() while the contact's setting
    // is invisible.
    QString allowCalls() const;
    QString blockCalls() const;
    QString disableInvisibility() const;
    QString invisibleCalls() const;
    QString contactName() const;
    QString nameVisibleOnlyToYou() const;
    QString originalName() const;
    QString leaveEmptyHint() const;
    QString save() const;
    // The two rename outcomes: the first for a stored local name, the second when blank input
    // removed it.
    QString contactNameSaved() const;
    QString contactNameReset() const;
    // The three results of a privacy change, for invisible, blocked and allow in this order.
    QString callsHidden() const;
    QString callsBlocked() const;
    QString callPrivacyReset() const;
    // The two outcomes of the note dialog, for a removed and for a stored note.
    QString noteDeleted() const;
    QString noteSaved() const;
    QString savedMessages() const;
    // Shown when a username lookup finds nobody; a typed UIN skips that lookup.
    QString userNotFound() const;
    QString contactAdded() const;
    // Shown when the service answers an add request with false.
    QString permissionDenied() const;
    QString uinOrUsername() const;

Q_SIGNALS:
    // Named as NOTIFY by all the properties above; it carries no value, so listeners read the
    // texts again.
    void changed();

private:
    // Private, so that the QML engine cannot construct an instance itself and goes through
    // create(), which keeps the object single.
    ContactsStrings();
};
