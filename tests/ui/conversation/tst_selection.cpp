#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "protocol/RequestType.h"
#include "GroupPageFixture.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/ForwardTargets.h"
#include "ui/conversation/MessageSelection.h"
#include "ui/conversation/SelectableConversationDialogViewModel.h"

#include <QSignalSpy>
#include <QTest>

using devserver::ServerConversation;

namespace {

const QString self = QStringLiteral("100");

LocalConversation row(qint64 id, int type, std::optional<QString> peer, std::optional<QString> title,
                      std::optional<qint64> lastAt = std::nullopt, bool bot = false)
{
    return LocalConversation({.conversationId = id, .type = type, .peerUin = std::move(peer), .title = std::move(title),
                              .lastMessageAtMs = lastAt, .isBot = bot});
}

QStringList titles(const QList<SelectableConversation> &rows)
{
    QStringList out;
    for (const auto &r : rows) {
        out.append(r.title);
    }
    return out;
}

} // namespace

// Selecting messages, the forward picker's order and filter, bulk forwarding and deleting.
class TestSelection : public QObject
{
    Q_OBJECT

    GroupPageFixture _fixture;
    std::unique_ptr<MessageSelection> _selection;
    qint64 _conversation = 0;

    void _openGroupWith(const QList<LocalMessage> &messages)
    {
        _fixture.startDevice();
        _conversation = _fixture.createGroup(QStringLiteral("Team"));
        QList<LocalStoredMessageInsert> inserts;
        for (const LocalMessage &message : messages) {
            LocalMessage::Fields fields = message.fields();
            fields.conversationId = _conversation;
            if (fields.senderUin.isEmpty()) {
                fields.senderUin = _fixture.device->uin();
            }
            inserts.append(LocalStoredMessageInsert({.message = LocalMessage(fields)}));
        }
        TestAsync::run(_fixture.device->store().insertMessages(inserts, true));
        QVERIFY(_fixture.openPage(_conversation));
        QTRY_COMPARE(_fixture.page->window().messages().size(), std::min<qsizetype>(messages.size(), 50));
        _selection = std::make_unique<MessageSelection>();
        _selection->setDialog(_fixture.page.get());
    }

    static LocalMessage _text(qint64 seq, const QString &sender, std::optional<QString> text)
    {
        return LocalMessage({.messageId = 7000 + seq, .seq = seq, .senderUin = sender, .textContent = std::move(text),
                             .createdAtMs = 1'700'000'000'000 + seq});
    }

private Q_SLOTS:
    void cleanup()
    {
        _selection.reset();
        _fixture.reset();
    }

    void pickerOrder()
    {
        const QList<LocalConversation> conversations{
            row(5, 1, std::nullopt, QStringLiteral("Old group"), 1000),
            row(3, 0, QStringLiteral("200"), QStringLiteral("Anna"), 5000),
            row(9, 3, std::nullopt, QStringLiteral("A task"), 9000),
            row(4, 0, QStringLiteral("201"), std::nullopt, 5000),
            row(8, 0, QStringLiteral("100"), QStringLiteral("Notes")),
            row(7, 2, std::nullopt, QStringLiteral("Pinned channel"), 10),
            row(6, 0, QStringLiteral("300"), QStringLiteral("Helper"), std::nullopt, true),
            row(2, 1, std::nullopt, std::nullopt, 1),
        };
        const auto rows = ForwardTargets::build(conversations, self, [](qint64 id) { return id == 7; });
        QCOMPARE(titles(rows), (QStringList{"Saved Messages", "Pinned channel", "Anna", "201", "Old group", "#2", "Helper"}));
        QCOMPARE(rows.first().subtitle, QStringLiteral("Your personal cloud drafts."));
        QCOMPARE(rows.last().subtitle, QStringLiteral("bot"));
    }

    void pickerFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << "  " << QStringList{"Saved Messages", "Anna", "Helper", "Maker"};
        QTest::newRow("title, any case") << " aNN " << QStringList{"Anna"};
        QTest::newRow("subtitle only") << "bot" << QStringList{"Helper", "Maker"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void pickerFilter()
    {
        QFETCH(QString, query);
        const auto rows = ForwardTargets::build({row(8, 0, self, std::nullopt), row(3, 0, QStringLiteral("200"), QStringLiteral("Anna"), 3),
                                                 row(6, 0, QStringLiteral("300"), QStringLiteral("Helper"), 2, true),
                                                 row(7, 0, QStringLiteral("301"), QStringLiteral("Maker"), 1, true)},
                                                self, [](qint64) { return false; });
        QTEST(titles(ForwardTargets::filter(rows, query)), "shown");
    }

    void aChoiceHiddenByTheQueryIsStillConfirmed()
    {
        SelectableConversationDialogViewModel dialog({{3, QStringLiteral("Anna"), {}}, {4, QStringLiteral("Boris"), {}}});
        QVERIFY(!dialog.confirmEnabled());
        dialog.choose(3);
        dialog.setQuery(QStringLiteral("bor"));
        QCOMPARE(dialog.rows().size(), 1);
        dialog.confirm();
        QCOMPARE(dialog.result(), std::optional<qint64>(3));
    }

    void theSelectionStopsAt100()
    {
        QList<LocalMessage> messages;
        for (int seq = 1; seq <= 120; ++seq) {
            messages.append(_text(seq, QStringLiteral("201"), QStringLiteral("line %1").arg(seq)));
        }
        _openGroupWith(messages);
        _fixture.page->reportViewport(3000, 0, 0, 10);
        QTRY_COMPARE(_fixture.page->window().messages().size(), 100);
        QSignalSpy notices(_selection.get(), &MessageSelection::notice);
        _selection->start(_fixture.page->window().messages().first().messageId());
        for (const LocalMessage &message : _fixture.page->window().messages()) {
            _selection->toggle(message.messageId());
        }
        QCOMPARE(_selection->count(), 99); // the first one was toggled off again
        _selection->toggle(_fixture.page->window().messages().first().messageId());
        QCOMPARE(_selection->count(), 100);
        _selection->start(999'999);
        QCOMPARE(_selection->count(), 100);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("You can select up to 100 messages."));
        _selection->toggle(_fixture.page->window().messages().at(5).messageId());
        QCOMPARE(_selection->count(), 99);
        _selection->clear();
        QVERIFY(!_selection->active());
    }

    // Three messages forwarded in seq order: the refused second one stops the loop and keeps the
    // selection.
    void aBulkForwardStopsAtTheFirstRefusal()
    {
        _openGroupWith({_text(3, QStringLiteral("201"), QStringLiteral("third")), _text(1, QStringLiteral("201"), QStringLiteral("first")),
                        _text(2, QStringLiteral("201"), std::nullopt)});
        const qint64 saved = _fixture.createGroup(QStringLiteral("Archive"));
        for (const LocalMessage &message : _fixture.page->window().messages()) {
            _selection->toggle(message.messageId());
        }
        QCOMPARE(_selection->count(), 3);
        QVERIFY(!_selection->forwardEnabled());
        connect(_selection.get(), &MessageSelection::forwardDialogRequested, this,
                [saved](SelectableConversationDialogViewModel *dialog) {
                    dialog->choose(saved);
                    dialog->confirm();
                });
        QSignalSpy notices(_selection.get(), &MessageSelection::notice);
        TestAsync::run(_selection->forward(_selection->selectedMessages()));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().endsWith(QStringLiteral("Message has no forwardable payload.")));
        QTRY_COMPARE(TestAsync::run(_fixture.device->chat().getMessages(saved, 10)).size(), 1);
        QCOMPARE(TestAsync::run(_fixture.device->chat().getMessages(saved, 10)).first().textContent(), std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(_selection->count(), 3);
    }

    void bulkDeleteOffersEveryoneOnlyWhenEachMessageAllowsIt()
    {
        _openGroupWith({_text(1, QStringLiteral("201"), QStringLiteral("theirs")), _text(2, QString(), QStringLiteral("mine"))});
        const LocalMessage theirs = _fixture.page->window().messages().at(0);
        const LocalMessage mine = _fixture.page->window().messages().at(1);
        QSignalSpy asked(_selection.get(), &MessageSelection::deleteRequested);
        _selection->toggle(mine.messageId());
        _selection->deleteSelected();
        QCOMPARE(asked.last().at(5).toBool(), true);
        _selection->toggle(theirs.messageId());
        _selection->deleteSelected();
        QCOMPARE(asked.last().at(5).toBool(), false);
        _selection->deleteWithScope(0);
        QTRY_VERIFY(!_selection->active());
        QTRY_VERIFY(TestAsync::run(_fixture.device->chat().getMessages(_conversation, 10)).isEmpty());
    }
};

TALVO_TEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
