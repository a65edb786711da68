/*
 * Runs the selection's actions on a group page opened on a fixture device, and tests the picker
 * and the folder share sheet on their own without a page. _openGroupWith starts the device, stores
 * the messages, opens the page and then attaches a fresh selection, so a selection test must call
 * it before anything else. Coroutines are driven to their end by TestAsync::run, and refusals are
 * observed as notice signals. Shares from the selection end in a recording sheet, whose fields the
 * tests compare afterwards.
 */
#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "protocol/RequestType.h"
#include "GroupPageFixture.h"
#include "platform/FileSystemException.h"
#include "support/InMemoryClipboard.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/FolderShareSheet.h"
#include "ui/conversation/ForwardTargets.h"
#include "ui/conversation/MessageSelection.h"
#include "ui/conversation/SelectableConversationDialogViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using devserver::ServerConversation;

namespace {

// Own uin for the picker tests; the page tests use the uin of the fixture's device instead.
const QString selectionSelf = QStringLiteral("100");

// Without the last two arguments the conversation has no last message time and is not a bot.
LocalConversation row(qint64 id, int type, std::optional<QString> peer, std::optional<QString> title,
                      std::optional<qint64> lastAt = std::nullopt, bool bot = false)
{
    return LocalConversation({.conversationId = id, .type = type, .peerUin = std::move(peer), .title = std::move(title),
                              .lastMessageAtMs = lastAt, .isBot = bot});
}

// Keeps the order of the rows, so one comparison checks both which rows are there and how they are
// sorted.
QStringList titles(const QList<SelectableConversation> &rows)
{
    QStringList out;
    for (const auto &r : rows) {
        out.append(r.title);
    }
    return out;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a mismatch only where
// the expected bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file closes when this object goes out of scope, so the bytes are readable as soon as the
    // function returns.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Remembers what it was handed: the files' names and bytes as they were at that moment.
class RecordingShareSheet final : public MultiShareSheet
{
public:
    // Makes both methods throw before they record anything. The attempt still counts in calls,
    // which is raised before the check.
    bool refuse = false;
    int calls = 0;
    QStringList names;
    QList<QByteArray> contents;
    QString text;
    // Set by shareText and left alone by shareFiles, so a test that shares more than once has to
    // clear it in between.
    bool textOnly = false;

    QCoro::Task<> shareFiles(QStringList paths, QString accompanying) override
    {
        ++calls;
        if (refuse) {
            // value(0) yields an empty path for an empty list, where at(0) would assert.
            throw FileSystemException(QStringLiteral("Sharing refused"), paths.value(0));
        }
        for (const QString &path : paths) {
            names.append(QFileInfo(path).fileName());
            contents.append(readAll(path));
        }
        text = accompanying;
        co_return;
    }
    QCoro::Task<> shareText(QString shared) override
    {
        ++calls;
        if (refuse) {
            throw FileSystemException(QStringLiteral("Sharing refused"), QString());
        }
        textOnly = true;
        text = shared;
        co_return;
    }
};

} // namespace

// Selecting messages, the forward picker's order and filter, bulk forwarding and deleting.
class TestSelection : public QObject
{
    Q_OBJECT

    GroupPageFixture _fixture;
    // Null until _openGroupWith creates it, and again after cleanup. It is given the fixture's
    // page as a raw pointer, so it must go before the page does.
    std::unique_ptr<MessageSelection> _selection;
    // The group made by the latest _openGroupWith. QTest runs the tests on one object and cleanup
    // leaves this value alone, so it has meaning only after that call in the same test.
    qint64 _conversation = 0;

    // Writes the messages straight into the device's store as a history page instead of sending
    // them, which lets a test pick seq, sender and time itself. An empty sender stands for the
    // device's own user, whose uin is read from the started device.
    void _openGroupWith(const QList<LocalMessage> &messages)
    {
        _fixture.startDevice();
        _conversation = _fixture.createGroup(QStringLiteral("Team"));
        QList<LocalStoredMessageInsert> inserts;
        for (const LocalMessage &message : messages) {
            LocalMessage::Fields fields = message.fields();
            // Replaces whatever the message carried, since the group's id does not exist yet when
            // a test builds its messages.
            fields.conversationId = _conversation;
            if (fields.senderUin.isEmpty()) {
                fields.senderUin = _fixture.device->uin();
            }
            inserts.append(LocalStoredMessageInsert({.message = LocalMessage(fields)}));
        }
        TestAsync::run(
            _fixture.device->store().storeHistoryPage(TestStore::historyPage(inserts), _fixture.device->uin()));
        QVERIFY(_fixture.openPage(_conversation));
        // The page opens with at most 50 messages: 120 stored ones give 50, three give three.
        // Waiting for that count ensures that the tests toggle messages which are loaded. The
        // template argument is spelled out because size() and 50 differ in type.
        QTRY_COMPARE(_fixture.page->window().messages().size(), std::min<qsizetype>(messages.size(), 50));
        _selection = std::make_unique<MessageSelection>();
        _selection->setDialog(_fixture.page.get());
    }

    // Message id and time both rise with the seq: seq 3 gets id 7003. Without a text the message
    // has no content at all, which the bulk forward test uses to provoke a refusal.
    static LocalMessage _text(qint64 seq, const QString &sender, std::optional<QString> text)
    {
        return LocalMessage({.messageId = 7000 + seq, .seq = seq, .senderUin = sender, .textContent = std::move(text),
                             .createdAtMs = 1'700'000'000'000 + seq});
    }

private Q_SLOTS:
    // QTest calls this after each test, failed ones included. The selection goes first because its
    // page belongs to the fixture. After a picker test there is no selection, and the reset does
    // nothing.
    void cleanup()
    {
        _selection.reset();
        _fixture.reset();
    }

    void pickerOrder()
    {
        // Given out of order on purpose. Row 8 has the own uin as its peer, so it comes first as
        // "Saved Messages" despite its title "Notes" and its missing time. Row 9, of type 3, is
        // left out although its time is the newest.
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
        // The predicate pins row 7, which therefore beats Anna's 5000 with a time of just 10. The
        // others follow from newest to oldest, and Helper, having no time, ends the list. A
        // missing title falls back to the peer ("201"), and without a peer to the id ("#2").
        const auto rows = ForwardTargets::build(conversations, selectionSelf, [](qint64 id) { return id == 7; });
        QCOMPARE(titles(rows), (QStringList{"Saved Messages", "Pinned channel", "Anna", "201", "Old group", "#2", "Helper"}));
        QCOMPARE(rows.first().subtitle, QStringLiteral("Your personal cloud drafts."));
        QCOMPARE(rows.last().subtitle, QStringLiteral("bot"));
    }

    void pickerFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        // The query is trimmed before it is matched, so blanks alone count as no filter and the
        // full list stays.
        QTest::newRow("empty") << "  " << QStringList{"Saved Messages", "Anna", "Helper", "Maker"};
        QTest::newRow("title, any case") << " aNN " << QStringList{"Anna"};
        // Neither title contains "bot"; both rows match through the subtitle that bots get.
        QTest::newRow("subtitle only") << "bot" << QStringList{"Helper", "Maker"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void pickerFilter()
    {
        QFETCH(QString, query);
        // The falling times 3, 2, 1 fix the order of the rows, so the expected lists can be
        // compared as they stand.
        const auto rows = ForwardTargets::build({row(8, 0, selectionSelf, std::nullopt), row(3, 0, QStringLiteral("200"), QStringLiteral("Anna"), 3),
                                                 row(6, 0, QStringLiteral("300"), QStringLiteral("Helper"), 2, true),
                                                 row(7, 0, QStringLiteral("301"), QStringLiteral("Maker"), 1, true)},
                                                selectionSelf, [](qint64) { return false; });
        QTEST(titles(ForwardTargets::filter(rows, query)), "shown");
    }

    void aChoiceHiddenByTheQueryIsStillConfirmed()
    {
        SelectableConversationDialogViewModel dialog({{3, QStringLiteral("Anna"), {}}, {4, QStringLiteral("Boris"), {}}});
        QVERIFY(!dialog.confirmEnabled());
        dialog.choose(3);
        // Leaves Boris as the one row shown. The choice is kept by id apart from the visible rows,
        // so confirm still returns 3.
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
        // Makes the page load the next 50 older messages, which brings the window to 100 of the
        // 120 stored.
        _fixture.page->reportViewport(3000, 0, 0, 10);
        QTRY_COMPARE(_fixture.page->window().messages().size(), 100);
        QSignalSpy notices(_selection.get(), &MessageSelection::notice);
        // Selects the first message, so the loop below turns that one off and the other 99 on.
        _selection->start(_fixture.page->window().messages().first().messageId());
        for (const LocalMessage &message : _fixture.page->window().messages()) {
            _selection->toggle(message.messageId());
        }
        QCOMPARE(_selection->count(), 99); // the first one was toggled off again
        _selection->toggle(_fixture.page->window().messages().first().messageId());
        QCOMPARE(_selection->count(), 100);
        // The limit holds for start as well as toggle: with 100 selected, one more id changes
        // nothing and brings the single notice.
        _selection->start(999'999);
        QCOMPARE(_selection->count(), 100);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("You can select up to 100 messages."));
        // Deselecting still works at the limit, as this message is among the selected ones.
        _selection->toggle(_fixture.page->window().messages().at(5).messageId());
        QCOMPARE(_selection->count(), 99);
        _selection->clear();
        QVERIFY(!_selection->active());
    }

    // Three messages forwarded in seq order: the refused second one stops the loop and keeps the
    // selection.
    void aBulkForwardStopsAtTheFirstRefusal()
    {
        // Stored out of order, and seq 2 has no text, so the refusal falls between two messages
        // that could be forwarded.
        _openGroupWith({_text(3, QStringLiteral("201"), QStringLiteral("third")), _text(1, QStringLiteral("201"), QStringLiteral("first")),
                        _text(2, QStringLiteral("201"), std::nullopt)});
        const qint64 saved = _fixture.createGroup(QStringLiteral("Archive"));
        for (const LocalMessage &message : _fixture.page->window().messages()) {
            _selection->toggle(message.messageId());
        }
        QCOMPARE(_selection->count(), 3);
        // One message without a payload is enough to disable forwarding, so the test calls forward
        // directly to reach the refusal inside the loop.
        QVERIFY(!_selection->forwardEnabled());
        // forward asks for its target through this signal, and the handler answers at once with
        // the archive group. It must be connected before forward runs.
        connect(_selection.get(), &MessageSelection::forwardDialogRequested, this,
                [saved](SelectableConversationDialogViewModel *dialog) {
                    dialog->choose(saved);
                    dialog->confirm();
                });
        QSignalSpy notices(_selection.get(), &MessageSelection::notice);
        TestAsync::run(_selection->forward(_selection->selectedMessages()));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().endsWith(QStringLiteral("Message has no forwardable payload.")));
        // Seq 1 was sent before the refusal at seq 2 and is not taken back; seq 3 was not sent.
        QTRY_COMPARE(TestAsync::run(_fixture.device->chat().getMessages(saved, 10)).size(), 1);
        QCOMPARE(TestAsync::run(_fixture.device->chat().getMessages(saved, 10)).first().textContent(), std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(_selection->count(), 3);
    }

    void bulkDeleteOffersEveryoneOnlyWhenEachMessageAllowsIt()
    {
        // The empty sender turns the second message into the device's own.
        _openGroupWith({_text(1, QStringLiteral("201"), QStringLiteral("theirs")), _text(2, QString(), QStringLiteral("mine"))});
        const LocalMessage theirs = _fixture.page->window().messages().at(0);
        const LocalMessage mine = _fixture.page->window().messages().at(1);
        QSignalSpy asked(_selection.get(), &MessageSelection::deleteRequested);
        _selection->toggle(mine.messageId());
        _selection->deleteSelected();
        // The sixth argument of the signal says whether deleting for everyone is offered: true for
        // the own message alone, false once the other user's message joins it.
        QCOMPARE(asked.last().at(5).toBool(), true);
        _selection->toggle(theirs.messageId());
        _selection->deleteSelected();
        QCOMPARE(asked.last().at(5).toBool(), false);
        // deleteSelected merely asks and leaves the selection as it is; this call carries the
        // deletion out. Afterwards the selection is empty and so is the device's history of the
        // group.
        _selection->deleteWithScope(0);
        QTRY_VERIFY(!_selection->active());
        QTRY_VERIFY(TestAsync::run(_fixture.device->chat().getMessages(_conversation, 10)).isEmpty());
    }

    // Texts trimmed and joined by a blank line in seq order (a file message's text is its name),
    // blank ones left out; a message's file fetched through the chat service under its stored
    // name; the selection cleared afterwards.
    void sharingHandsOverTextsAndFilesInSeqOrder()
    {
        // Far above the seq the server gives the file message, so the file comes first.
        _openGroupWith({_text(102, QStringLiteral("201"), QStringLiteral("  second ")), _text(101, QStringLiteral("201"), QStringLiteral("first")),
                        _text(103, QStringLiteral("201"), QStringLiteral("   "))});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("notes.txt"));
        writeFile(file, QByteArrayLiteral("the attached bytes"));
        // Sent through the chat service rather than stored like the others, so that there is a
        // real file for share to fetch back.
        TestAsync::run(_fixture.device->chat().sendFile(_conversation, file));
        QTRY_COMPARE(_fixture.page->window().messages().size(), 4);
        auto sheet = std::make_shared<RecordingShareSheet>();
        _selection->setShareSheet(sheet);
        // Compares the stored text untrimmed, so the blanks must be passed too. It toggles, so a
        // second call with the same text would deselect. No text picks messages that have none or
        // that carry media.
        const auto select = [this](std::optional<QString> text) {
            for (const LocalMessage &message : _fixture.page->window().messages()) {
                if (message.textContent() == text || (!text && message.mediaRef())) {
                    _selection->toggle(message.messageId());
                }
            }
        };

        // Selected in the reverse of seq order, so the expected text shows that the seq decides
        // and not the order of the clicks.
        select(QStringLiteral("  second "));
        select(QStringLiteral("first"));
        TestAsync::run(_selection->share(_selection->selectedMessages()));
        QVERIFY(sheet->textOnly);
        QCOMPARE(sheet->text, QStringLiteral("first\n\nsecond"));
        QVERIFY(!_selection->active());

        // The share before has emptied the selection, so toggling each message selects all four.
        for (const LocalMessage &message : _fixture.page->window().messages()) {
            _selection->toggle(message.messageId());
        }
        // Still true from the text share; unless cleared, the check below would fail even when
        // shareFiles was used.
        sheet->textOnly = false;
        TestAsync::run(_selection->share(_selection->selectedMessages()));
        QVERIFY(!sheet->textOnly);
        QCOMPARE(sheet->names, QStringList{QStringLiteral("notes.txt")});
        QCOMPARE(sheet->contents, QList<QByteArray>{QByteArrayLiteral("the attached bytes")});
        // "notes.txt" is the text of the file message, followed by seqs 101 and 102. The blank seq
        // 103 adds neither text nor a separator.
        QCOMPARE(sheet->text, QStringLiteral("notes.txt\n\nfirst\n\nsecond"));
        QVERIFY(!_selection->active());

        select(QStringLiteral("   "));
        TestAsync::run(_selection->share(_selection->selectedMessages()));
        QCOMPARE(sheet->calls, 2); // a blank text alone shares nothing
    }

    void aFailedShareKeepsTheSelection()
    {
        _openGroupWith({_text(1, QStringLiteral("201"), QStringLiteral("first"))});
        auto sheet = std::make_shared<RecordingShareSheet>();
        sheet->refuse = true;
        _selection->setShareSheet(sheet);
        QSignalSpy notices(_selection.get(), &MessageSelection::notice);
        _selection->toggle(_fixture.page->window().messages().at(0).messageId());
        // The sheet's exception does not leave share: it arrives as a notice, and the message
        // stays selected so that the user can try again.
        TestAsync::run(_selection->share(_selection->selectedMessages()));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().contains(QStringLiteral("Sharing refused")));
        QCOMPARE(_selection->count(), 1);
    }

    // Copies land beside what the folder holds under free names, nothing there is overwritten, and
    // the text goes to the clipboard; a cancelled folder choice copies and sets nothing.
    void theFolderShareSheetKeepsWhatTheFolderHolds()
    {
        QTemporaryDir sources;
        QTemporaryDir target;
        writeFile(target.filePath(QStringLiteral("report.txt")), QByteArrayLiteral("already there"));
        writeFile(sources.filePath(QStringLiteral("report.txt")), QByteArrayLiteral("shared report"));
        writeFile(sources.filePath(QStringLiteral("photo.png")), QByteArrayLiteral("png"));
        auto clipboard = std::make_shared<InMemoryClipboard>();
        // Empty stands for a cancelled folder choice. The chooser captures it by reference, so
        // assigning it later changes what the same sheet is told.
        std::optional<QString> answer;
        // A copy: g++ 12 moves from a captured variable named in co_return.
        FolderShareSheet sheet([&answer]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(answer); },
                               clipboard);
        const QStringList files{sources.filePath(QStringLiteral("report.txt")), sources.filePath(QStringLiteral("photo.png"))};

        TestAsync::run(sheet.shareFiles(files, QStringLiteral("look")));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.txt")});
        QVERIFY(clipboard->textsSet().isEmpty());

        answer = target.path();
        // With "report.txt" taken, the first share writes "report (1).txt" and "photo.png". The
        // second finds those as well and writes "report (2).txt" and "photo (1).png".
        TestAsync::run(sheet.shareFiles(files, QStringLiteral("look")));
        TestAsync::run(sheet.shareFiles(files, QString()));
        QCOMPARE(readAll(target.filePath(QStringLiteral("report.txt"))), QByteArrayLiteral("already there"));
        QCOMPARE(readAll(target.filePath(QStringLiteral("report (1).txt"))), QByteArrayLiteral("shared report"));
        QCOMPARE(readAll(target.filePath(QStringLiteral("report (2).txt"))), QByteArrayLiteral("shared report"));
        QCOMPARE(readAll(target.filePath(QStringLiteral("photo (1).png"))), QByteArrayLiteral("png"));
        // One entry after two shares: the second had an empty text, which leaves the clipboard
        // alone.
        QCOMPARE(clipboard->textsSet(), QStringList{QStringLiteral("look")});

        // A folder that does not exist makes shareFiles throw. The sheet leaves reporting to its
        // caller, as MessageSelection does with a notice in the failed share test.
        answer = target.filePath(QStringLiteral("missing"));
        QVERIFY_THROWS_EXCEPTION(FileSystemException, TestAsync::run(sheet.shareFiles(files, QString())));
    }
};

TALVO_TEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
