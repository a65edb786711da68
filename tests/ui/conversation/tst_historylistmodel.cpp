/*
 * Checks that the history list model gets from one list of rows to another by inserting, removing,
 * moving and changing single rows, without a reset. Rows are matched by key, and a row that keeps
 * its key but gets another card counts as a data change. Each case loads a first list, attaches
 * signal spies, loads the second list and then compares both the final order and the number of
 * changes.
 */
#include "support/TestRegistry.h"
#include "ui/conversation/HistoryListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The rows differ only in their key, except that the one named by changedKey also gets a card.
// Against an earlier list built without changedKey, that row alone has new content.
QList<HistoryRow> rows(const QStringList &keys, const QString &changedKey = {})
{
    QList<HistoryRow> list;
    for (const auto &key : keys) {
        HistoryRow row{.key = key};
        if (key == changedKey) {
            row.card = {{QStringLiteral("label"), QStringLiteral("changed")}};
        }
        list.append(row);
    }
    return list;
}

QStringList keysOf(const HistoryListModel &model)
{
    QStringList keys;
    for (const auto &row : model.rows()) {
        keys << row.key;
    }
    return keys;
}

} // namespace

class TestHistoryListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appliesEveryChangeWithoutAReset_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("dataChanged");
        // Index 0 is the bottom of the view, so a new message is inserted at the front of the list
        // and an older page is appended at its end.
        QTest::newRow("new message at the bottom") << QStringList{"b", "a"} << QStringList{"c", "b", "a"} << "" << 1 << 0 << 0 << 0;
        QTest::newRow("older page at the top") << QStringList{"b"} << QStringList{"b", "a", "z"} << "" << 2 << 0 << 0 << 0;
        QTest::newRow("a row goes") << QStringList{"c", "b", "a"} << QStringList{"c", "a"} << "" << 0 << 1 << 0 << 0;
        QTest::newRow("a row moves") << QStringList{"c", "b", "a"} << QStringList{"a", "c", "b"} << "" << 0 << 0 << 1 << 0;
        QTest::newRow("a row changes") << QStringList{"c", "b", "a"} << QStringList{"c", "b", "a"} << "b" << 0 << 0 << 0 << 1;
        QTest::newRow("nothing changes") << QStringList{"c", "b"} << QStringList{"c", "b"} << "" << 0 << 0 << 0 << 0;
        // From d, c, b, a to e, a, c, x: d and b go, e and x come, a and c swap places with a
        // single move, and c also gets a new card. That makes 2, 2, 1 and 1.
        QTest::newRow("everything at once") << QStringList{"d", "c", "b", "a"} << QStringList{"e", "a", "c", "x"} << "c" << 2 << 2 << 1 << 1;
    }
    void appliesEveryChangeWithoutAReset()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, changed);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        QFETCH(int, dataChanged);
        HistoryListModel model;
        // The tester is attached before the first update, so it also watches the initial filling.
        // In QtTest mode a broken model rule is reported as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.update(rows(before));
        // The spies start after the first update; otherwise its changes would be counted too.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.update(rows(after, changed));
        QCOMPARE(keysOf(model), after);
        QCOMPARE(resets.size(), 0);
        int insertedRows = 0;
        for (const auto &signal : inserts) {
            // Rows are counted here and not signals, since one signal may cover a range. The
            // arguments are parent, first and last, so first 1 and last 2 make 2 rows.
            insertedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        }
        int removedRows = 0;
        for (const auto &signal : removals) {
            removedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        }
        QCOMPARE(insertedRows, inserted);
        QCOMPARE(removedRows, removed);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(changes.size(), dataChanged);
        // In cases without a changed key the first row is read instead, and its label has to be
        // empty because rows() gave it no card.
        QCOMPARE(model.data(model.index(int(after.indexOf(changed.isEmpty() ? after.first() : changed))),
                            HistoryListModel::CardRole)
                     .toMap()
                     .value(QStringLiteral("label"))
                     .toString(),
                 changed.isEmpty() ? QString() : QStringLiteral("changed"));
    }

    void findsRowsByKey()
    {
        HistoryListModel model;
        model.update(rows({QStringLiteral("msg-2"), QStringLiteral("msg-1")}));
        QCOMPARE(model.indexOfKey(QStringLiteral("msg-1")), 1);
        QCOMPARE(model.indexOfKey(QStringLiteral("msg-9")), -1);
    }
};

TALVO_TEST_GUILESS_MAIN(TestHistoryListModel)
#include "tst_historylistmodel.moc"
