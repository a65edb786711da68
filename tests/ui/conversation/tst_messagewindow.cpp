/*
 * Exercises the message window of a conversation: how pages and outbox rows merge into it, what
 * kind of change a merge reports, and what it can look up afterwards. The window tests build their
 * own window for user "100", so no state passes between them. Each fills its window with apply
 * first, because later calls are judged against what it then holds. From there prependOlder
 * answers with the number of messages gained, while apply answers with a Change value.
 */
#include "HistoryFixtures.h"
#include "support/TestRegistry.h"
#include "ui/conversation/MessageWindow.h"
#include "ui/conversation/OutboxMessageView.h"

#include <QTest>

using namespace HistoryFixtures;

namespace {

// The seqs run from firstSeq to firstSeq + count - 1, so page(51, 50) covers 51 to 100. Times
// follow from the seq alone, so a repeated call builds the same messages again; the outbox test
// needs that to see no message change.
QList<LocalMessage> page(qint64 firstSeq, int count)
{
    QList<LocalMessage> messages;
    for (qint64 seq = firstSeq; seq < firstSeq + count; ++seq) {
        messages.append(text(seq, at(10, 9) + seq * 1000));
    }
    return messages;
}

} // namespace

class TestMessageWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outboxViewsKeepTheirIdAndShareOneSeq()
    {
        // The client id decides the message id: again differs from first in its third argument and
        // must still get the same id.
        const auto first = OutboxMessageView::of(outboxRow(QStringLiteral("client-1"), at(10, 9)), QStringLiteral("100"));
        const auto again = OutboxMessageView::of(outboxRow(QStringLiteral("client-1"), at(10, 9), QStringLiteral("x")),
                                                 QStringLiteral("100"));
        const auto other = OutboxMessageView::of(outboxRow(QStringLiteral("client-2"), at(10, 9)), QStringLiteral("100"));
        QCOMPARE(first.messageId(), again.messageId());
        QVERIFY(first.messageId() < 0);
        QVERIFY(first.messageId() != other.messageId());
        // Both outbox entries carry this seq, so the seq cannot tell them apart; the message id
        // has to.
        QCOMPARE(first.seq(), qint64(1073741824));
        QCOMPARE(other.seq(), qint64(1073741824));
        QCOMPARE(first.senderUin(), QStringLiteral("100"));
    }

    void anOlderPageGrowsTheWindow()
    {
        MessageWindow window(QStringLiteral("100"));
        window.apply(page(51, 50), {});
        QCOMPARE(window.readCount(), 50);
        QCOMPARE(window.prependOlder(page(1, 50)), 50);
        QCOMPARE(window.windowSize(), 100);
        QCOMPARE(window.messages().first().seq(), qint64(1));
        QCOMPARE(window.oldestSeq(), qint64(1));
    }

    void repeatedSeqsChangeNothing()
    {
        MessageWindow window(QStringLiteral("100"));
        window.apply(page(51, 50), {});
        // Seqs 60 to 69 lie inside the held 51 to 100, so nothing is gained.
        QCOMPARE(window.prependOlder(page(60, 10)), 0);
        QCOMPARE(window.windowSize(), 50);
        QCOMPARE(window.messages().size(), 50);
    }

    void aForwardTitleChangeIsNoChange()
    {
        MessageWindow window(QStringLiteral("100"));
        auto fields = text(1, at(10, 9)).fields();
        fields.forwardAuthorUin = QStringLiteral("5");
        fields.forwardSourceConversationTitle = QStringLiteral("Old");
        window.apply({LocalMessage(fields)}, {});
        fields.forwardSourceConversationTitle = QStringLiteral("New");
        // The new title is stored although the answer is none, so none does not mean that the held
        // data stayed the same.
        QCOMPARE(window.apply({LocalMessage(fields)}, {}), MessageWindow::Change::none);
        QCOMPARE(window.messages().first().forwardSourceConversationTitle(), QStringLiteral("New"));
        fields.textContent = QStringLiteral("edited");
        QCOMPARE(window.apply({LocalMessage(fields)}, {}), MessageWindow::Change::messages);
    }

    void outboxOnlyChangesAreTold()
    {
        MessageWindow window(QStringLiteral("100"));
        window.apply(page(1, 3), {});
        auto row = outboxRow(QStringLiteral("c"), at(10, 9)).fields();
        QCOMPARE(window.apply(page(1, 3), {OutboxMessage(row)}), MessageWindow::Change::outboxOnly);
        // A new attempt time alone is not reported, while a new error text below is.
        row.lastAttemptAtMs = 5;
        QCOMPARE(window.apply(page(1, 3), {OutboxMessage(row)}), MessageWindow::Change::none);
        row.errorText = QStringLiteral("offline");
        QCOMPARE(window.apply(page(1, 3), {OutboxMessage(row)}), MessageWindow::Change::outboxOnly);
    }

    void theSelectionKeepsOnlyLoadedMessages()
    {
        MessageWindow window(QStringLiteral("100"));
        window.apply(page(5, 3), {outboxRow(QStringLiteral("c"), at(10, 9))});
        const qint64 outboxId = OutboxMessageView::idFor(QStringLiteral("c"));
        // Of the loaded ids 5 to 7, the two asked for stay. 99 is not loaded, and the outbox id is
        // dropped although its row is in the window.
        QCOMPARE(window.keepLoaded({5, 6, 99, outboxId}), (QSet<qint64>{5, 6}));
    }

    void referencesNotHeldAreWanted()
    {
        MessageWindow window(QStringLiteral("100"));
        auto reply = text(3, at(10, 9)).fields();
        reply.replyTo = 1;
        window.apply({text(2, at(10, 8)), LocalMessage(reply)}, {});
        // 1 is wanted by the reply held in the window and 40 by the argument; 2 is already held.
        // Once remember is given message 1, it resolves and drops out of the list.
        QCOMPARE(window.missingReferences({2, 40}), (QList<qint64>{1, 40}));
        window.remember(text(1, at(10, 7)));
        QCOMPARE(window.missingReferences({2, 40}), (QList<qint64>{40}));
        QCOMPARE(window.resolve(1)->messageId(), qint64(1));
    }
};

TALVO_TEST_GUILESS_MAIN(TestMessageWindow)
#include "tst_messagewindow.moc"
