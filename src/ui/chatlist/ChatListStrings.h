/*
 * Gives QML a singleton of read-only string properties, which share one notify signal, so a single
 * emission refreshes the bindings on all of them. The engine gets the object from the static
 * factory, since the constructor is private. A further text needs a property and a getter here and
 * a function in ChatListTexts that the getter calls.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The chat list's fixed texts for QML, following the active language.
class ChatListStrings final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString chats READ chats NOTIFY changed)
    Q_PROPERTY(QString newChannel READ newChannel NOTIFY changed)
    Q_PROPERTY(QString newGroup READ newGroup NOTIFY changed)
    Q_PROPERTY(QString search READ search NOTIFY changed)
    Q_PROPERTY(QString noChatsYet READ noChatsYet NOTIFY changed)
    Q_PROPERTY(QString noChatsMessage READ noChatsMessage NOTIFY changed)
    Q_PROPERTY(QString deleteAction READ deleteAction NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString clear READ clear NOTIFY changed)
    Q_PROPERTY(QString nothingFound READ nothingFound NOTIFY changed)
    Q_PROPERTY(QString tryAnotherQuery READ tryAnotherQuery NOTIFY changed)
    Q_PROPERTY(QString groupTitle READ groupTitle NOTIFY changed)
    Q_PROPERTY(QString participants READ participants NOTIFY changed)
    Q_PROPERTY(QString chooseContacts READ chooseContacts NOTIFY changed)
    Q_PROPERTY(QString noContactsForGroup READ noContactsForGroup NOTIFY changed)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY changed)

public:
    // QML prefers a public default constructor to this factory, so making the constructor public
    // would give engines objects of their own.
    static ChatListStrings *create(QQmlEngine *, QJSEngine *);

    QString chats() const;
    QString newChannel() const;
    QString newGroup() const;
    QString search() const;
    QString noChatsYet() const;
    QString noChatsMessage() const;
    QString deleteAction() const;
    QString cancel() const;
    QString clear() const;
    QString nothingFound() const;
    QString tryAnotherQuery() const;
    QString groupTitle() const;
    QString participants() const;
    QString chooseContacts() const;
    QString noContactsForGroup() const;
    QString channelTitle() const;

Q_SIGNALS:
    // Must be emitted after the new translation is in place, because bindings call the getters
    // again in response.
    void changed();

private:
    ChatListStrings();
};
