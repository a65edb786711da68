/*
 * Checks how call history input turns into the rows on the screen and how a list model takes over
 * a new set of rows. CallsHistoryRows gets one input object holding rooms, history entries,
 * filter, query and an optional current session; the tests change parts of it and compare the keys
 * or texts of the result. The model test works apart from that, with hand-made rows, and watches
 * the signals sent to views. Neither part needs a server or a window.
 */
#include "support/TestRegistry.h"
#include "ui/calls/CallsHistoryModel.h"
#include "ui/calls/CallsHistoryRows.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A local time, so the rows show 18:55 whatever the time zone of the machine.
const QDateTime at = QDateTime(QDate(2026, 12, 13), QTime(18, 55));

// Every entry gets the same time, so the expected lists follow the order in which the entries are
// put in. The defaults make a call of media type 1 with Anna, UIN 201.
LocalCallHistoryEntry entry(const QString &callId, bool outgoing, ActiveCallState state, int media = 1,
                            const QString &peer = QStringLiteral("201"), const QString &title = QStringLiteral("Anna"))
{
    return LocalCallHistoryEntry({.callId = callId, .conversationId = 9, .peerUin = peer, .peerTitle = title,
                                  .mediaType = media, .isOutgoing = outgoing, .state = int(state),
                                  .updatedAtMs = at.toMSecsSinceEpoch()});
}

// The participant count is taken from the list, so the number shown and the membership cannot
// disagree.
ActiveGroupVoiceRoom room(const QString &roomId, qint64 conversation, QStringList participants)
{
    ActiveGroupVoiceRoom live;
    live.roomId = roomId;
    live.conversationId = conversation;
    live.title = QStringLiteral("Design team");
    live.participantCount = int(participants.size());
    for (const QString &uin : participants) {
        live.participants.insert(uin, {uin, at});
    }
    return live;
}

// Reduces rows to their keys, which are call ids, room ids and "heading:rooms", so one comparison
// covers both selection and order.
QStringList keys(const QList<CallsHistoryRow> &rows)
{
    QStringList result;
    for (const CallsHistoryRow &row : rows) {
        result.append(row.key);
    }
    return result;
}

// A row with just a key and a title: the key decides whether it is the same row, the title gives
// it content that can change.
CallsHistoryRow keyed(const QString &key, const QString &title = QString())
{
    CallsHistoryRow row;
    row.key = key;
    row.title = title;
    return row;
}

} // namespace

// The calls history by table: filters, search, the rows shown and their keyed updates.
class TestCallsHistory : public QObject
{
    Q_OBJECT

    CallsHistoryInput _input;

private Q_SLOTS:
    void initTestCase() { AppLocalizations::instance(); }
    // Four entries that differ in direction and state. The last has the user's own UIN, 100, as
    // its peer, which makes it a call with oneself.
    void init()
    {
        _input = {};
        _input.ownUin = QStringLiteral("100");
        _input.history = {entry("in-ended", false, ActiveCallState::ended),
                          entry("in-missed", false, ActiveCallState::missed),
                          entry("out-missed", true, ActiveCallState::missed, 2, "202", "Boris"),
                          entry("out-active", true, ActiveCallState::active, 1, "100", "Me")};
    }
    // Also runs when a comparison fails halfway, so the Russian set in one test does not reach the
    // English texts expected in the next.
    void cleanup() { LocaleNotifier::instance().setValue(std::nullopt); }

    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << int(CallHistoryFilter::all)
                             << QStringList{"in-ended", "in-missed", "out-missed", "out-active"};
        // A missed incoming call is left out here and listed under "missed" alone, whereas a
        // missed outgoing call appears under both "outgoing" and "missed".
        QTest::newRow("incoming") << int(CallHistoryFilter::incoming) << QStringList{"in-ended"};
        QTest::newRow("outgoing") << int(CallHistoryFilter::outgoing) << QStringList{"out-missed", "out-active"};
        QTest::newRow("missed") << int(CallHistoryFilter::missed) << QStringList{"in-missed", "out-missed"};
    }

    void filters()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, shown);
        _input.filter = CallHistoryFilter(filter);
        QCOMPARE(keys(CallsHistoryRows::build(_input)), shown);
    }

    // The query is matched without regard to case against what a row shows and against its
    // identifiers: status, peer, UIN, conversation and room id. Blanks alone count as no query.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("blanks") << "   " << QStringList{"heading:rooms", "r-1", "in-ended", "in-missed", "out-missed", "out-active"};
        QTest::newRow("status in capitals") << "MISSED" << QStringList{"in-missed", "out-missed"};
        QTest::newRow("peer and status") << "boris call" << QStringList{"out-missed"};
        QTest::newRow("peer's UIN") << "202" << QStringList{"out-missed"};
        QTest::newRow("room by conversation") << "4242" << QStringList{"heading:rooms", "r-1"};
        QTest::newRow("room by id") << "r-1" << QStringList{"heading:rooms", "r-1"};
        QTest::newRow("connected") << "connected" << QStringList{"out-active"};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        // The room is present for every query, so the rows without "heading:rooms" also prove that
        // the heading goes away when no room matches.
        _input.rooms = {room("r-1", 4242, {"201"})};
        _input.query = query;
        QCOMPARE(keys(CallsHistoryRows::build(_input)), shown);
    }

    void rowsReadAsTheHistoryShowsThem()
    {
        _input.rooms = {room("r-1", 4242, {"201"}), room("r-2", 4343, {"100", "201"})};
        _input.privacyOf = [](const QString &uin) {
            return uin == QStringLiteral("202") ? ContactCallPrivacy::blocked : ContactCallPrivacy::allow;
        };
        // Seven rows: 0 is the heading, 1 and 2 are the rooms, and 3 to 6 are the entries in the
        // order of init(). Room r-2 is the user's own because UIN 100 is among its participants.
        const QList<CallsHistoryRow> rows = CallsHistoryRows::build(_input);
        QCOMPARE(rows.at(0).title, QStringLiteral("Voice chats"));
        QCOMPARE(rows.at(1).subtitle, QStringLiteral("1 participants"));
        QVERIFY(!rows.at(1).own);
        QCOMPARE(rows.at(2).subtitle, QStringLiteral("You are in this room."));
        QVERIFY(rows.at(2).own);
        // Row 5 is the call to 202, the one peer that privacyOf reports as blocked, so the privacy
        // text is added after the status.
        QCOMPARE(rows.at(5).subtitle, QStringLiteral("Missed call • Block Calls"));
        QCOMPARE(rows.at(6).subtitle, QStringLiteral("Call connected"));
        QVERIFY(rows.at(6).own); // a call with oneself
        QCOMPARE(rows.at(3).detail, QStringLiteral("Dec 13, 2026 18:55"));
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        QCOMPARE(CallsHistoryRows::timeText(at), QLocale(QLocale::Russian).toString(at, "d MMM yyyy 'г'. HH:mm"));
        // Checks the ending against a written-out text, while the month's abbreviation is left to
        // QLocale in the line above.
        QVERIFY(CallsHistoryRows::timeText(at).endsWith(QStringLiteral("2026 г. 18:55")));
        QCOMPARE(CallsHistoryRows::build(_input).at(1).subtitle, QStringLiteral("1 участников"));
    }

    // A session with the call id of a history entry replaces that entry's row: the keys and their
    // number stay the same and only the kind changes. Without the session the plain entry returns.
    void theSummaryCardStandsInForItsEntry()
    {
        ActiveCallSession ended;
        ended.callId = QStringLiteral("in-ended");
        ended.peerTitle = QStringLiteral("Anna");
        ended.state = ActiveCallState::ended;
        _input.session = ended;
        const QList<CallsHistoryRow> rows = CallsHistoryRows::build(_input);
        QCOMPARE(keys(rows), (QStringList{"in-ended", "in-missed", "out-missed", "out-active"}));
        QCOMPARE(rows.first().kind, CallsHistoryRow::Kind::summary);
        QCOMPARE(rows.first().subtitle, QStringLiteral("Call ended"));
        _input.session.reset();
        QCOMPARE(CallsHistoryRows::build(_input).first().kind, CallsHistoryRow::Kind::entry);
    }

    // The steps build on each other, and the "missed" filter stays set. Entries that the filter
    // hides give nothingFound, no entries at all give noCalls, a room that the query misses gives
    // nothingFound again, and a current session is enough for none, even though the query still
    // matches nothing.
    void placeholders()
    {
        using Empty = CallsHistoryRows::Empty;
        _input.filter = CallHistoryFilter::missed;
        QCOMPARE(CallsHistoryRows::emptyState(_input), Empty::none);
        _input.history = {entry("in-ended", false, ActiveCallState::ended)};
        QCOMPARE(CallsHistoryRows::emptyState(_input), Empty::nothingFound);
        _input.history.clear();
        QCOMPARE(CallsHistoryRows::emptyState(_input), Empty::noCalls);
        _input.rooms = {room("r-1", 4242, {"201"})};
        _input.query = QStringLiteral("nobody");
        QCOMPARE(CallsHistoryRows::emptyState(_input), Empty::nothingFound);
        _input.session = ActiveCallSession{};
        QCOMPARE(CallsHistoryRows::emptyState(_input), Empty::none);
    }

    void theModelAppliesRowsByKey()
    {
        CallsHistoryModel model;
        model.apply({keyed("a"), keyed("b"), keyed("c")});
        // The spies are created after the first apply(), so they count the second one alone.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // From a, b, c to x, a, c, d: b leaves row 1, x enters at row 0, d enters at row 3, and c
        // is reported as changed at row 2 because its title differs. The surviving rows keep their
        // order, so views get single updates and no reset.
        model.apply({keyed("x"), keyed("a"), keyed("c", "new title"), keyed("d")});
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(1).at(1).toInt(), 3);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 2);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(keys(model.rows()), (QStringList{"x", "a", "c", "d"}));
        QCOMPARE(model.data(model.index(2), CallsHistoryModel::TitleRole).toString(), QStringLiteral("new title"));

        // Here a and d survive but swap places, which the model answers with a full reset instead
        // of row moves.
        model.apply({keyed("d"), keyed("a")});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(keys(model.rows()), (QStringList{"d", "a"}));
    }
};

TALVO_TEST_MAIN(TestCallsHistory)
#include "tst_callshistory.moc"
