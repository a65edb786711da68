/*
 * Checks the two halves of starting a group: turning a typed title and the ticked uins into a
 * payload, and working out who can be ticked at all. The payload test runs once per data row and
 * compares the optional result with that row's expectations. The candidate test mixes contacts and
 * conversations in one input and compares the whole ordered result, so a wrong entry, name or
 * position fails it.
 */
#include "support/TestRegistry.h"
#include "ui/chatlist/CreateGroupPayload.h"

#include <QTest>

namespace {

const QString creatorSelf = QStringLiteral("100");

LocalContact contact(const QString &uin, const QString &name, bool bot = false)
{
    return LocalContact({.uin = uin, .serverDisplayName = name, .isBot = bot});
}

// Without a title the conversation has no name of its own, and the candidate must then be labelled
// from the peer's uin.
LocalConversation privateWith(qint64 id, const QString &peer, std::optional<QString> title, bool bot = false)
{
    return LocalConversation({.conversationId = id, .type = 0, .peerUin = peer, .title = std::move(title), .isBot = bot});
}

} // namespace

class TestCreateGroup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void payloadTrimsAndSortsMembers_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("sentTitle");
        QTest::addColumn<QList<qint64>>("members");
        // A member is ticked here, so only the title, which is nothing but spaces, can cause the
        // rejection.
        QTest::newRow("blank") << "   " << QStringList{"5"} << false << "" << QList<qint64>{};
        QTest::newRow("empty") << "" << QStringList{} << false << "" << QList<qint64>{};
        QTest::newRow("no members") << " Club " << QStringList{} << true << "Club" << QList<qint64>{};
        // Sorted as text these would be 1000, 20, 300; the expected 20, 300, 1000 shows that the
        // order is numeric.
        QTest::newRow("ascending whatever the ticking") << "Club" << QStringList{"300", "20", "1000"} << true << "Club"
                                                        << QList<qint64>{20, 300, 1000};
    }
    void payloadTrimsAndSortsMembers()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, ticked);
        QFETCH(bool, valid);
        QFETCH(QString, sentTitle);
        QFETCH(QList<qint64>, members);
        const auto payload = CreateGroupPayload::from(title, ticked);
        QCOMPARE(payload.has_value(), valid);
        // A rejected title yields no payload to read, so the last two columns of invalid rows are
        // not compared.
        if (payload) {
            QCOMPARE(payload->title, sentTitle);
            QCOMPARE(payload->memberUins, members);
        }
    }

    void candidatesSkipBotsAndTheUserAndPreferContacts()
    {
        const QList<LocalContact> contacts{contact(creatorSelf, QStringLiteral("Me")), contact(QStringLiteral("201"), QStringLiteral("zoe")),
                                           contact(QStringLiteral("202"), QStringLiteral("Helper"), true),
                                           contact(QStringLiteral("203"), QStringLiteral("Anna"))};
        // 203 is also a contact, so its chat title must lose to the contact's name. The bot, the
        // user's own chat and the type 1 conversation must add nobody.
        const QList<LocalConversation> conversations{
            privateWith(1, QStringLiteral("203"), QStringLiteral("Anna from the chat")),
            privateWith(2, QStringLiteral("204"), QStringLiteral("boris")), privateWith(3, QStringLiteral("205"), std::nullopt),
            privateWith(4, QStringLiteral("206"), QStringLiteral("Bot chat"), true), privateWith(5, creatorSelf, QStringLiteral("Saved")),
            LocalConversation({.conversationId = 6, .type = 1, .peerUin = QStringLiteral("207"), .title = QStringLiteral("Group")})};
        QStringList got;
        for (const LocalContact &c : groupCandidates(contacts, conversations, creatorSelf)) {
            got.append(c.uin() + QLatin1Char('=') + c.displayName());
        }
        // The order ignores case: a case-sensitive sort would put "UIN 205" before "boris".
        QCOMPARE(got, (QStringList{QStringLiteral("203=Anna"), QStringLiteral("204=boris"), QStringLiteral("205=UIN 205"),
                                   QStringLiteral("201=zoe")}));
    }
};

TALVO_TEST_GUILESS_MAIN(TestCreateGroup)
#include "tst_creategroup.moc"
