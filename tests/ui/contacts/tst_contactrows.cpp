/*
 * Checks the rules behind a contact list: reading what is typed to add someone, ordering and
 * filtering the rows, and choosing the line under each name. Inputs are built in memory, and lists
 * are compared by uin, which covers both who is present and in what order. Parsing, filtering and
 * subtitles are table-driven, while the ordering is checked with one fixed set. Ordering and
 * filtering are tested separately, so the filter test hands over a list that is already in order.
 */
#include "support/TestRegistry.h"
#include "ui/contacts/ContactIntent.h"
#include "ui/contacts/ContactRows.h"

#include <QTest>

namespace {

// The trailing parameters default to a plain contact that is offline and no bot, so a test names
// only what it is about.
LocalContact contact(const QString &uin, const QString &name, std::optional<QString> local = std::nullopt,
                     std::optional<QString> username = std::nullopt, bool bot = false, bool online = false)
{
    return LocalContact({.uin = uin, .serverDisplayName = name, .localDisplayName = std::move(local),
                         .username = std::move(username), .isBot = bot, .isOnline = online});
}

// Keeps the order of the input, so a comparison also fails when the right contacts come in the
// wrong order.
QStringList contactUins(const QList<LocalContact> &contacts)
{
    QStringList out;
    for (const LocalContact &c : contacts) {
        out.append(c.uin());
    }
    return out;
}

} // namespace

class TestContactRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheAddContactInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("uin");
        QTest::addColumn<std::optional<QString>>("username");
        // Typed empty optionals, because the streamed value has to match the column's type
        // exactly.
        const std::optional<qint64> noUin;
        const std::optional<QString> noName;
        QTest::newRow("digits") << "1234" << std::optional<qint64>(1234) << noName;
        QTest::newRow("digits with spaces") << "  42 " << std::optional<qint64>(42) << noName;
        // 9223372036854775807 is the largest qint64. The next row is one higher and must be
        // refused outright, neither wrapped round nor taken as a username.
        QTest::newRow("largest") << "9223372036854775807" << std::optional<qint64>(9223372036854775807LL) << noName;
        QTest::newRow("too large") << "9223372036854775808" << noUin << noName;
        // Zero is all digits but no valid uin, and it does not fall back to a username either.
        QTest::newRow("zero") << "0" << noUin << noName;
        // Only plain digits are read as a number. A sign or a hex prefix makes the text a
        // username, even where a number parser would accept it.
        QTest::newRow("minus") << "-5" << noUin << std::optional<QString>(QStringLiteral("-5"));
        QTest::newRow("plus") << "+7" << noUin << std::optional<QString>(QStringLiteral("+7"));
        QTest::newRow("hex") << "0x1F" << noUin << std::optional<QString>(QStringLiteral("0x1F"));
        QTest::newRow("at username") << "@anna" << noUin << std::optional<QString>(QStringLiteral("anna"));
        QTest::newRow("username") << "anna" << noUin << std::optional<QString>(QStringLiteral("anna"));
        QTest::newRow("at alone") << "@" << noUin << noName;
        QTest::newRow("blank") << "   " << noUin << noName;
        // Just the first at sign is removed, so "@@x" keeps one and becomes "@x".
        QTest::newRow("one at only") << "@@x" << noUin << std::optional<QString>(QStringLiteral("@x"));
    }
    void readsTheAddContactInput()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, uin);
        QFETCH(std::optional<QString>, username);
        const auto parsed = ContactIntent::parse(text);
        // Rows with both columns empty expect no result at all, not a result with two empty
        // fields.
        if (!uin && !username) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->uin, uin);
        QCOMPARE(parsed->username, username);
    }

    void hidesTheUserAndOrdersByName()
    {
        // The user is uin 1 and must disappear. Contact 4 is Zed on the server but Aaron locally,
        // and it comes first only if the local name decides the order.
        const QList<LocalContact> all{contact(QStringLiteral("3"), QStringLiteral("bob")), contact(QStringLiteral("1"), QStringLiteral("Me")),
                                      contact(QStringLiteral("2"), QStringLiteral("Anna")),
                                      contact(QStringLiteral("4"), QStringLiteral("Zed"), QStringLiteral("Aaron"))};
        QCOMPARE(contactUins(ContactRows::ordered(all, QStringLiteral("1"))), (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("3")}));
    }

    void filtersByEveryField_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // A query of spaces filters nothing and returns the whole list.
        QTest::newRow("blank") << "  " << QStringList{"2", "3"};
        QTest::newRow("username only") << "annie" << QStringList{"2"};
        QTest::newRow("uin only") << "3" << QStringList{"3"};
        // Contact 2 is displayed as Anna, so "petrova" can match only through the server name
        // hidden beneath it.
        QTest::newRow("server name under a local one") << "petrova" << QStringList{"2"};
        // The words may match in different fields: "anna" is in the names and "annie" in the
        // username. No single field contains the whole query.
        QTest::newRow("two words") << "anna annie" << QStringList{"2"};
        QTest::newRow("none") << "zzz" << QStringList{};
    }
    void filtersByEveryField()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Contact 3 has neither a local name nor a username, so the filter also has to cope with
        // missing fields.
        const QList<LocalContact> ordered{contact(QStringLiteral("2"), QStringLiteral("Anna Petrova"), QStringLiteral("Anna"), QStringLiteral("annie")),
                                          contact(QStringLiteral("3"), QStringLiteral("Boris"))};
        QCOMPARE(contactUins(ContactRows::filtered(ordered, query)), expected);
    }

    void subtitles_data()
    {
        QTest::addColumn<LocalContact>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("offline") << contact(QStringLiteral("5"), QStringLiteral("Eve")) << "UIN 5";
        QTest::newRow("online") << contact(QStringLiteral("5"), QStringLiteral("Eve"), {}, {}, false, true) << "online";
        // Being a bot outranks the online state, which is set here as well.
        QTest::newRow("bot even online") << contact(QStringLiteral("5"), QStringLiteral("Bot"), {}, {}, true, true) << "bot";
        // When a local name hides the server name, the server name is put in front of the usual
        // status.
        QTest::newRow("local name") << contact(QStringLiteral("5"), QStringLiteral("Eve"), QStringLiteral("Sis"), {}, false, true)
                                    << "Eve · online";
        // The local name is trimmed before the comparison, so " Eve " equals "Eve" and the server
        // name is not repeated.
        QTest::newRow("local name equal to server") << contact(QStringLiteral("5"), QStringLiteral("Eve"), QStringLiteral(" Eve ")) << "UIN 5";
    }
    void subtitles()
    {
        QFETCH(LocalContact, input);
        QFETCH(QString, expected);
        QCOMPARE(ContactRows::subtitle(input), expected);
    }
};

TALVO_TEST_GUILESS_MAIN(TestContactRows)
#include "tst_contactrows.moc"
