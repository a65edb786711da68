/*
 * Checks that DecryptedCopies runs one decryption per key and hands its outcome to those who call
 * once() or known() for that key. The tests either count runs in a lambda or hold a Completer
 * open, so that several callers are pending at the same moment, then settle it and compare what
 * each one got. A success stays known afterwards, while a failure or an abandoned claim makes the
 * key unknown again. Each test builds its own cache, so nothing carries over between them.
 */
#include "chat/DecryptedCopies.h"
#include "platform/Completer.h"
#include "platform/StateError.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <stdexcept>

namespace {

DecryptedPmPayload payloadWith(const QString &text)
{
    DecryptedPmPayload payload;
    payload.text = text;
    return payload;
}

// A Decryption has to return a task, so this coroutine turns a Completer into one. The Completer
// comes by value and the coroutine keeps its own copy; the copies share one result, which is why
// completing the test's object resumes the wait in here.
QCoro::Task<DecryptedPmPayload> awaited(Completer<DecryptedPmPayload> result)
{
    co_return co_await result;
}

} // namespace

// One decryption per copy of a message, however many ways the copy comes at once or soon after.
class TestDecryptedCopies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCopyDecryptedBeforeTakesItsPayload()
    {
        DecryptedCopies copies;
        int runs = 0;
        // Both once() calls get this lambda, and a second run would also yield "hi". The texts
        // alone cannot show that the payload was reused; the counter does.
        const DecryptedCopies::Decryption decryption = [&runs]() -> QCoro::Task<DecryptedPmPayload> {
            ++runs;
            co_return payloadWith(QStringLiteral("hi"));
        };
        QVERIFY(!copies.isKnown(DecryptedCopies::Key{1, 7}));
        QCOMPARE(TestAsync::run(copies.once(DecryptedCopies::Key{1, 7}, decryption)).text, QStringLiteral("hi"));
        QVERIFY(copies.isKnown(DecryptedCopies::Key{1, 7}));
        QCOMPARE(TestAsync::run(copies.once(DecryptedCopies::Key{1, 7}, decryption)).text, QStringLiteral("hi"));
        QCOMPARE(runs, 1);
        QVERIFY(!copies.isKnown(DecryptedCopies::Key{1, 8}));
        // The same id in another conversation is another copy.
        QVERIFY(!copies.isKnown(DecryptedCopies::Key{2, 7}));
    }

    void copiesThatComeWhileTheDecryptionRunsWaitForIt()
    {
        DecryptedCopies copies;
        int runs = 0;
        Completer<DecryptedPmPayload> result;
        const DecryptedCopies::Decryption decryption = [&runs, result] {
            ++runs;
            return awaited(result);
        };
        PendingTask<DecryptedPmPayload> first(copies.once(DecryptedCopies::Key{1, 7}, decryption));
        PendingTask<DecryptedPmPayload> second(copies.once(DecryptedCopies::Key{1, 7}, decryption));
        PendingTask<DecryptedPmPayload> third(copies.known(DecryptedCopies::Key{1, 7}));
        // Gives queued work a turn, so that the next check finds three callers held up by the open
        // result and not just callers that had no chance to go on.
        QCoreApplication::processEvents();
        QVERIFY(!first.isDone() && !second.isDone() && !third.isDone());
        result.complete(payloadWith(QStringLiteral("once")));
        QTRY_VERIFY(first.isDone() && second.isDone() && third.isDone());
        for (const auto *task : {&first, &second, &third}) {
            QVERIFY(task->succeeded());
            QCOMPARE(task->value().text, QStringLiteral("once"));
        }
        QCOMPARE(runs, 1);
    }

    // A failure reaches those who waited for it; the next copy is decrypted again.
    void aFailureIsSharedAndNotKept()
    {
        DecryptedCopies copies;
        Completer<DecryptedPmPayload> result;
        const DecryptedCopies::Decryption failing = [result] { return awaited(result); };
        PendingTask<DecryptedPmPayload> first(copies.once(DecryptedCopies::Key{1, 7}, failing));
        PendingTask<DecryptedPmPayload> second(copies.once(DecryptedCopies::Key{1, 7}, failing));
        result.completeError(std::runtime_error("Message authentication failed."));
        QTRY_VERIFY(first.isDone() && second.isDone());
        QCOMPARE(first.errorText(), second.errorText());
        // Equal error texts do not by themselves prove a failure, so the outcome is checked as
        // well.
        QVERIFY(!second.succeeded());
        QVERIFY(!copies.isKnown(DecryptedCopies::Key{1, 7}));
        const DecryptedCopies::Decryption reading = []() -> QCoro::Task<DecryptedPmPayload> {
            co_return payloadWith(QStringLiteral("read"));
        };
        QCOMPARE(TestAsync::run(copies.once(DecryptedCopies::Key{1, 7}, reading)).text, QStringLiteral("read"));
    }

    void aClaimGivenUpFailsThoseWaiting()
    {
        DecryptedCopies copies;
        // Held in an optional so that the test chooses when the claim ends. The claim alone makes
        // the key known; reset() then destroys it without settle() having been called, and that is
        // what fails the waiting caller and frees the key.
        std::optional<DecryptedCopies::Claim> claim = copies.claim(DecryptedCopies::Key{1, 7});
        QVERIFY(copies.isKnown(DecryptedCopies::Key{1, 7}));
        PendingTask<DecryptedPmPayload> waiting(copies.known(DecryptedCopies::Key{1, 7}));
        claim.reset();
        QTRY_VERIFY(waiting.isDone());
        QVERIFY(!waiting.succeeded());
        QVERIFY(!copies.isKnown(DecryptedCopies::Key{1, 7}));
    }

    void onlyTheLatestPayloadsAreKept()
    {
        DecryptedCopies copies;
        // Goes one past the limit, so exactly one payload has to give way. With a limit of 3 the
        // ids would be 1 to 4: id 1 is dropped, the oldest, and id 2 is the first one kept.
        for (qint64 id = 1; id <= DecryptedCopies::keptPayloads + 1; ++id) {
            copies.claim(DecryptedCopies::Key{1, id}).settle(payloadWith(QString::number(id)));
        }
        QVERIFY(!copies.isKnown(DecryptedCopies::Key{1, 1}));
        QVERIFY(copies.isKnown(DecryptedCopies::Key{1, 2}));
        QCOMPARE(TestAsync::run(copies.known(DecryptedCopies::Key{1, DecryptedCopies::keptPayloads + 1})).text,
                 QString::number(DecryptedCopies::keptPayloads + 1));
    }
};

TALVO_TEST_GUILESS_MAIN(TestDecryptedCopies)
#include "tst_decryptedcopies.moc"
