/*
 * Splits texts into parts with RdMessageFraming and feeds them to an RdMessageAssembler, which
 * gives a text back once it is complete. An empty result from accept means that a part was kept
 * for later or dropped; a message that is no part comes back at once. The assembler holds one join
 * at a time, so parts have to arrive in order and with nothing between them. The tests go from the
 * round trip through odd JSON forms and broken sequences to the size limit.
 */
#include "remote/RdMessageFraming.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Messages of any size over a channel that takes at most 64 KiB per message: split into parts and
// joined again, with parts out of sequence dropped.

namespace {

// A control message whose JSON text is `bytes` long in UTF-8, its text made of `unit` repeated.
QString messageOfBytes(qsizetype bytes, const QString &unit)
{
    // Head and tail are plain ASCII, so their length in characters is also their length in bytes:
    // 25 and 2.
    const QString head = QStringLiteral("{\"t\":\"clipboard\",\"text\":\"");
    const QString tail = QStringLiteral("\"}");
    const qsizetype unitBytes = RdMessageFraming::utf8Length(unit);
    const qsizetype room = bytes - head.size() - tail.size();
    // Single x characters fill what the unit cannot. For 300000 bytes of two-byte characters the
    // room is 299973, which makes 149986 units and one x. The unit must not be empty or need
    // escaping in JSON.
    return head + unit.repeated(room / unitBytes) + QString(room % unitBytes, QLatin1Char('x')) + tail;
}

// The parts of a text as the receiving side reads them.
QStringList splitText(const QString &text, quint64 messageId)
{
    // Each part is decoded by itself, so a cut inside a UTF-8 character would leave replacement
    // characters and break the round trip.
    QStringList parts;
    for (const QByteArray &part : RdMessageFraming::split(text.toUtf8(), messageId)) {
        parts.append(QString::fromUtf8(part));
    }
    return parts;
}

std::optional<QString> joinAll(RdMessageAssembler &assembler, const QStringList &parts)
{
    std::optional<QString> joined;
    for (const QString &part : parts) {
        // A text that is complete before the last part counts as a failure, so success means that
        // exactly the last part finished it.
        if (joined) {
            return std::nullopt;
        }
        joined = assembler.accept(part);
    }
    return joined;
}

} // namespace

class TestMessageFraming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsOnlyWhatDoesNotFitAndJoinsItBack_data()
    {
        QTest::addColumn<QString>("text");
        // 0: more than one.
        QTest::addColumn<int>("parts");
        QTest::newRow("small") << QStringLiteral("{\"t\":\"res\",\"w\":1920,\"h\":1080}") << 1;
        QTest::newRow("exactly 64 KiB") << messageOfBytes(65536, QStringLiteral("a")) << 1;
        QTest::newRow("one byte over") << messageOfBytes(65537, QStringLiteral("a")) << 2;
        // The text alone would fit; the 27 bytes around it make the message too long.
        QTest::newRow("65,536 characters of text")
            << QStringLiteral("{\"t\":\"clipboard\",\"text\":\"%1\"}").arg(QString(65536, QLatin1Char('z'))) << 2;
        // 300000 bytes need at least five messages of 65536. This row and the next two have the
        // same size in bytes but different numbers of characters, so counting characters would
        // give other results.
        QTest::newRow("two-byte characters") << messageOfBytes(300000, QString::fromUtf8("\xc3\xa9")) << 5;
        QTest::newRow("three-byte characters") << messageOfBytes(300000, QString::fromUtf8("\xe2\x82\xac")) << 5;
        QTest::newRow("surrogate pairs") << messageOfBytes(300000, QString::fromUtf8("\xf0\x9f\x98\x80")) << 5;
        // Backslashes and quotes are escaped once more inside a part: the 15 characters of the
        // unit take at least 21. The number of parts depends on that, so it is left open.
        QTest::newRow("escapes") << QStringLiteral("{\"t\":\"clipboard\",\"text\":\"%1\"}")
                                        .arg(QStringLiteral("a\\\"b\\nc\\\\\\u0001").repeated(20000))
                                 << 0;
        QTest::newRow("control characters") << QStringLiteral("{\"t\":\"clipboard\",\"text\":\"%1\"}")
                                                   .arg(QString::fromUtf8("\x01\t\x1f\r\n").repeated(20000))
                                            << 0;
        // The image becomes 5592408 base64 characters, which is 85.3 times 65536, so 86 parts. A
        // quarter of them are slashes; escaping those would need more than 100 parts.
        QTest::newRow("4 MiB image") << QStringLiteral("{\"t\":\"clipboard_image\",\"pngBase64\":\"%1\"}")
                                            .arg(QString::fromLatin1(QByteArray(4'194'304, '\x7f').toBase64()))
                                     << 86;
    }

    void splitsOnlyWhatDoesNotFitAndJoinsItBack()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        const QStringList messages = splitText(text, 7);
        // Any number above one will do, but from here on the count written in each part has to
        // match the real one.
        if (parts == 0) {
            QVERIFY(messages.size() > 1);
            parts = int(messages.size());
        }
        QCOMPARE(messages.size(), parts);
        for (const QString &message : messages) {
            // Measured on the finished message, with the part's own keys and escapes included.
            QVERIFY(message.toUtf8().size() <= RdMessageFraming::maxMessageBytes);
            if (parts > 1) {
                const QJsonObject part = QJsonDocument::fromJson(message.toUtf8()).object();
                QCOMPARE(part.value(QStringLiteral("t")).toString(), QStringLiteral("chunk"));
                QCOMPARE(part.value(QStringLiteral("id")).toInt(), 7);
                QCOMPARE(part.value(QStringLiteral("n")).toInt(), parts);
                // No part ends inside a surrogate pair.
                QVERIFY(!part.value(QStringLiteral("d")).toString().back().isHighSurrogate());
            }
        }
        // The index of a part is not looked at above; the join checks it, as parts out of order
        // would be dropped.
        RdMessageAssembler assembler;
        QCOMPARE(joinAll(assembler, messages), std::optional(text));
    }

    // Three outcomes are possible: the text of d when the part is good, nothing when it is JSON
    // with unusable numbers, and the input itself when it is not JSON, since it then passes as
    // plain text.
    void aSinglePartIsReadInAnyJsonForm_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("escapes") << QStringLiteral(
            "{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":1,\"d\":\"a\\u00e9\\/\\ud83d\\ude00\\b\\f\\\"\\\\\"}")
                                 << std::optional(QString::fromUtf8("a\xc3\xa9/\xf0\x9f\x98\x80\b\f\"\\"));
        QTest::newRow("upper-case escape")
            << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":1,\"d\":\"\\u00C9\"}")
            << std::optional(QString::fromUtf8("\xc3\x89"));
        QTest::newRow("other key order") << QStringLiteral("{\"d\":\"x\",\"n\":1,\"i\":0,\"id\":1,\"t\":\"chunk\"}")
                                         << std::optional(QStringLiteral("x"));
        QTest::newRow("spaces") << QStringLiteral("{ \"t\": \"chunk\", \"id\": 1, \"i\": 0, \"n\": 1, \"d\": \"y\" } ")
                                << std::optional(QStringLiteral("y"));
        QTest::newRow("more keys") << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":1,\"d\":\"z\",\"x\":2}")
                                   << std::optional(QStringLiteral("z"));
        // Index 0 is not below a count of 0, so there is no such part.
        QTest::newRow("no parts") << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":0,\"d\":\"z\"}")
                                  << std::optional<QString>();
        // A number written as text is not converted.
        QTest::newRow("text index") << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":\"0\",\"n\":1,\"d\":\"z\"}")
                                    << std::optional<QString>();
        // Numbers out of range or with a fraction are no part numbers.
        for (const auto &[name, numbers] : {std::pair("id beyond 64 bits", "\"id\":1e300,\"i\":0,\"n\":1"),
                                            std::pair("negative id", "\"id\":-1,\"i\":0,\"n\":1"),
                                            std::pair("index with a fraction", "\"id\":1,\"i\":0.5,\"n\":1"),
                                            std::pair("huge count", "\"id\":1,\"i\":0,\"n\":1e300"),
                                            std::pair("negative count", "\"id\":1,\"i\":0,\"n\":-1e300")}) {
            QTest::newRow(name) << QStringLiteral("{\"t\":\"chunk\",%1,\"d\":\"z\"}").arg(QLatin1String(numbers))
                                << std::optional<QString>();
        }
        // A number parser that allows a sign would read +0e9 as e9. Four hex digits are required,
        // so the text is not JSON and passes whole.
        QTest::newRow("malformed unicode escape")
            << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":1,\"d\":\"\\u+0e9\"}")
            << std::optional(QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":1,\"d\":\"\\u+0e9\"}"));
        QTest::newRow("unterminated") << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":1,\"d\":\"z")
                                      << std::optional(
                                             QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":1,\"d\":\"z"));
    }

    void aSinglePartIsReadInAnyJsonForm()
    {
        QFETCH(QString, part);
        QFETCH(std::optional<QString>, message);
        RdMessageAssembler assembler;
        QCOMPARE(assembler.accept(part), message);
    }

    void utf8LengthCountsEncodedBytes()
    {
        // One, two and three bytes for the three characters.
        QCOMPARE(RdMessageFraming::utf8Length(u"a\u00e9\u20ac"), 6);
        // The pair is two QChars but one character of four bytes, so the halves must not be
        // counted apart.
        QCOMPARE(RdMessageFraming::utf8Length(QString::fromUtf8("\xf0\x9f\x98\x80")), 4);
        // A lone surrogate is written as the three bytes of the replacement character.
        QCOMPARE(RdMessageFraming::utf8Length(QString(QChar(0xd800))), 3);
    }

    void dropsWhatBreaksTheSequence_data()
    {
        QTest::addColumn<QString>("breaking");
        const QString first = QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":3,\"d\":\"a\"}");
        // The first part had id 1, index 0 and count 3, so index 1 is due. This row and the next
        // two each change one of these numbers.
        QTest::newRow("skipped index") << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":2,\"n\":3,\"d\":\"c\"}");
        QTest::newRow("other message id") << QStringLiteral("{\"t\":\"chunk\",\"id\":2,\"i\":1,\"n\":3,\"d\":\"b\"}");
        QTest::newRow("other count") << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":1,\"n\":4,\"d\":\"b\"}");
        // The numbers fit, but d is missing.
        QTest::newRow("malformed part") << QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":1,\"n\":3}");
        QTest::newRow("another message between") << QStringLiteral("{\"t\":\"res\",\"w\":1}");
    }

    void dropsWhatBreaksTheSequence()
    {
        QFETCH(QString, breaking);
        RdMessageAssembler assembler;
        QCOMPARE(assembler.accept(QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":0,\"n\":3,\"d\":\"a\"}")),
                 std::nullopt);
        const auto passed = assembler.accept(breaking);
        // A whole message still passes; only the broken join goes.
        QCOMPARE(passed, breaking.contains(QLatin1String("chunk")) ? std::nullopt : std::optional(breaking));
        // This would be the right next part had the join been kept, and the one after it would
        // complete the text. Both give nothing, so the break ended the join for good.
        QCOMPARE(assembler.accept(QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":1,\"n\":3,\"d\":\"b\"}")),
                 std::nullopt);
        QCOMPARE(assembler.accept(QStringLiteral("{\"t\":\"chunk\",\"id\":1,\"i\":2,\"n\":3,\"d\":\"c\"}")),
                 std::nullopt);
        // The next message joins as usual.
        const QString next = messageOfBytes(100000, QStringLiteral("q"));
        // A part with index 0 starts afresh, whatever was dropped before it.
        QCOMPARE(joinAll(assembler, splitText(next, 9)), std::optional(next));
    }

    void aClosedChannelDropsTheJoin()
    {
        RdMessageAssembler assembler;
        const QStringList parts = splitText(messageOfBytes(200000, QStringLiteral("w")), 3);
        QCOMPARE(assembler.accept(parts[0]), std::nullopt);
        assembler.reset();
        // The last part is among these: without its start the message never completes.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            QCOMPARE(assembler.accept(parts[i]), std::nullopt);
        }
    }

    void joinsAtMostEightMebibytes()
    {
        const QString head = QStringLiteral("{\"t\":\"clipboard\",\"text\":\"");
        // The 2 is the length of the closing quote and brace, so the text is exactly as long as
        // the limit, which still has to pass.
        const QString withinLimit = head + QString(RdMessageFraming::maxJoinedBytes - head.size() - 2, QLatin1Char('m'))
            + QStringLiteral("\"}");
        RdMessageAssembler assembler;
        QCOMPARE(joinAll(assembler, splitText(withinLimit, 1)), std::optional(withinLimit));
        QVERIFY(!assembler.droppedTooLarge());
        // A space after the brace keeps the JSON valid and adds one byte. Only the last part goes
        // over the limit, so the flag is still set when joinAll returns.
        const QString overLimit = withinLimit + QLatin1Char(' ');
        QCOMPARE(joinAll(assembler, splitText(overLimit, 2)), std::nullopt);
        // The part that went over says so; the rest of the message is dropped quietly.
        QVERIFY(assembler.droppedTooLarge());
        QCOMPARE(assembler.accept(QStringLiteral("{\"t\":\"res\",\"w\":1}")),
                 std::optional(QStringLiteral("{\"t\":\"res\",\"w\":1}")));
        // The flag speaks of the latest accept only, so it has to be read before the next message
        // is handed in.
        QVERIFY(!assembler.droppedTooLarge());
    }

    void plainTextPassesUnchanged()
    {
        RdMessageAssembler assembler;
        // No JSON at all, an object of another type and an array. The text comes back as it was,
        // not written anew from parsed JSON.
        for (const QString &text : {QStringLiteral("not json"), QStringLiteral("{\"t\":\"mm\",\"x\":0.5,\"y\":1}"),
                                    QStringLiteral("[1,2]")}) {
            QCOMPARE(assembler.accept(text), std::optional(text));
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestMessageFraming)
#include "tst_messageframing.moc"
