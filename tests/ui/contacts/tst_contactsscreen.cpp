/*
 * Drives the contacts page and its view-model over a locally seeded store and a live development
 * server. Before each test a fresh world is built and seeded with the same contacts; the test then
 * opens the page, calls the view-model or touches a QML item, and waits on signal spies, list rows
 * or the page stack for the result. Notices and rows arrive separately, so a test that has seen a
 * notice still polls for the row. Tests that need a second real account keep its device in
 * _friend, which has to be released before the world it runs in. The language-driven tests also
 * save screenshots.
 */
#include "chat/ChatService.h"
#include "chatlist/ListScreenWorld.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/contacts/ContactsScreenViewModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked statically, so nothing else refers to their plugin classes. These
// imports keep the plugins in the binary and register them; without them the page's module imports
// would not resolve.
Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ContactsPlugin)

namespace {

// Keeps the model's row order, so comparing the result checks sorting as well as membership. An
// empty model gives an empty list.
QStringList rowUins(const ContactListModel &model)
{
    QStringList out;
    for (const ContactRow &row : model.rows()) {
        out.append(row.uin);
    }
    return out;
}

// Scans for the first row with this UIN and gives null when none is listed. Callers look the row
// up again after each wait instead of keeping the pointer, because a reload may replace the rows.
// Where the result is dereferenced directly, the contact must already be known to be listed.
const ContactRow *rowOf(const ContactListModel &model, const QString &uin)
{
    for (const ContactRow &row : model.rows()) {
        if (row.uin == uin) {
            return &row;
        }
    }
    return nullptr;
}

// Presence pushes come at once on loopback; the bound only keeps a loaded machine from failing.
constexpr int presencePatienceMs = 20000;

} // namespace

// The contacts screen over a real chat service and the development server.
class TestContactsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ListScreenWorld> _w;
    // Device of a second account, set by the tests that need a live peer. It runs on the network
    // owned by _w, so it has to be destroyed first; being declared after _w gives that order on
    // implicit destruction too.
    std::unique_ptr<ChatTestDevice> _friend;

    MessageStore &_store() { return _w->store(); }
    ChatService &_chat() { return _w->chat(); }

    // Fills the store before any page opens, blocking on each write so that the first load sees
    // all of it. These contacts are written locally, without going through the server; tests that
    // need a contact who is really signed in add _friend.
    void _seed()
    {
        // The user's own entry is stored too, so that a list without it proves that it was
        // filtered out.
        TestAsync::run(_store().upsertContact(_w->device().uin(), QStringLiteral("Me myself"), {}, false, true, std::nullopt));
        TestAsync::run(_store().upsertContact(QStringLiteral("9001"), QStringLiteral("Weather"), QStringLiteral("weatherbot"),
                                              true, true, std::nullopt));
        TestAsync::run(_store().upsertContact(QStringLiteral("9002"), QStringLiteral("anna Petrova"), QStringLiteral("anna"),
                                              false, false, std::nullopt));
        TestAsync::run(_store().upsertContact(QStringLiteral("9003"), QStringLiteral("Boris"), {}, false, true, std::nullopt));
        // Gives 9002 two names: the local "Annie", expected as the title, and the server's "anna
        // Petrova", expected to move to the subtitle.
        TestAsync::run(_chat().setContactLocalDisplayName(QStringLiteral("9002"), QStringLiteral("Annie")));
    }

    // Looks the dialog up afresh by object name. Null means that none exists at the moment, which
    // the callers use both to wait for a closing dialog to go and to check that one has appeared.
    QObject *_shownNoteDialog() const
    {
        return _w->window()->contentItem()->findChild<QObject *>(QStringLiteral("privateNoteDialog"));
    }

    // The note entry of the sheet: the page shows the shared note dialog, opened, for its model.
    PrivateContactNoteDialogViewModel *_askNote(ContactsScreenViewModel *model, const QString &uin)
    {
        // A dialog from an earlier call may still be closing. Going on at once could find that old
        // object and take it for the new one.
        if (!QTest::qWaitFor([this] { return !_shownNoteDialog(); })) {
            return nullptr;
        }
        QSignalSpy asked(model, &ContactsScreenViewModel::noteDialogRequested);
        model->run(uin, ContactsScreenViewModel::Note);
        // The signal may come during run() or later. wait() looks for a further emission, so
        // calling it after the signal has already arrived would just run into its timeout.
        if (asked.isEmpty() && !asked.wait()) {
            return nullptr;
        }
        QObject *shown = _shownNoteDialog();
        // A popup's "opened" turns true when its enter transition has ended, so callers get a
        // dialog that is fully shown.
        if (!shown || !QTest::qWaitFor([shown] { return shown->property("opened").toBool(); })) {
            return nullptr;
        }
        // The signal's first argument is the dialog's view-model. Every failure above returns null
        // instead, so callers verify the pointer before using it.
        return asked.at(0).at(0).value<PrivateContactNoteDialogViewModel *>();
    }

    ContactsScreenViewModel *_open() { return _w->open<ContactsScreenViewModel>(QStringLiteral("qrc:/Talvo/Contacts/ContactsScreen.qml")); }


private Q_SLOTS:
    // Qt Quick Controls takes its style before the first Controls import is loaded, so it is set
    // once, ahead of every page.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        // Set up before the world exists, so it is already in force when the page's QML loads.
        QmlTestSupport::failOnQmlWarning();
        _w = std::make_unique<ListScreenWorld>();
        _seed();
    }

    void cleanup()
    {
        _friend.reset();
        _w.reset();
    }

    // The bot label is the one expected text that differs by language; names, order and the UIN
    // subtitle must stay the same in both.
    void listsByNameWithoutTheUser_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("botText");
        QTest::newRow("en") << "en" << "bot";
        QTest::newRow("ru") << "ru" << "бот";
    }
    void listsByNameWithoutTheUser()
    {
        QFETCH(QString, language);
        QFETCH(QString, botText);
        ListScreenWorld::showIn(language);
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        // Sorted by the shown name: Annie (9002), Boris (9003), Weather (9001). Sorting by UIN
        // would put 9001 first, so the two orders cannot be confused, and the user's own UIN must
        // be absent.
        QTRY_COMPARE(rowUins(*model->contacts()), (QStringList{QStringLiteral("9002"), QStringLiteral("9003"), QStringLiteral("9001")}));
        QCOMPARE(rowOf(*model->contacts(), QStringLiteral("9002"))->title, QStringLiteral("Annie"));
        // With a local name as the title, the subtitle holds the server's name and the UIN, so the
        // contact can still be recognised.
        QCOMPARE(rowOf(*model->contacts(), QStringLiteral("9002"))->subtitle, QStringLiteral("anna Petrova · UIN 9002"));
        QCOMPARE(rowOf(*model->contacts(), QStringLiteral("9001"))->subtitle, botText);
        QCOMPARE(int(rowOf(*model->contacts(), QStringLiteral("9001"))->avatarKind), int(AppAvatarKind::Bot));
        // The checks above read the model; this one waits until the list has really created an
        // item for the row, which the screenshot needs.
        QTRY_VERIFY(QmlTestSupport::findItem(_w->window(), QStringLiteral("contactRow-9001")));
        QTest::qWait(100);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("contacts-") + language);
    }

    // The filter applies within setQuery(), so the rows are compared without waiting. Each query
    // replaces the one before it.
    void filtersAndSaysWhenNothingMatches()
    {
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        // This matches the username of 9001: its name "Weather" does not contain the longer text.
        model->setQuery(QStringLiteral("weatherbot"));
        QCOMPARE(rowUins(*model->contacts()), QStringList{QStringLiteral("9001")});
        // This matches by UIN, as neither the name nor a username of 9003 holds these digits.
        model->setQuery(QStringLiteral("9003"));
        QCOMPARE(rowUins(*model->contacts()), QStringList{QStringLiteral("9003")});
        model->setQuery(QStringLiteral("nobody"));
        QCOMPARE(model->contacts()->rowCount(), 0);
        QCOMPARE(model->placeholder(), ContactsScreenViewModel::NothingFound);
    }

    // Blocking and invisibility exclude each other, and choosing an active one again switches it
    // off. For "invisible then block" the contact ends up blocked, so the block entry offers
    // "Allow Calls", while the other entry is back to "Invisible Calls".
    void callPrivacyToggles_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("secondNotice");
        QTest::addColumn<QString>("blockEntry");
        QTest::addColumn<QString>("invisibleEntry");
        QTest::newRow("invisible then block") << int(ContactsScreenViewModel::InvisibleCalls) << int(ContactsScreenViewModel::BlockCalls)
                                              << "Calls from this contact are blocked." << "Allow Calls" << "Invisible Calls";
        QTest::newRow("block then invisible") << int(ContactsScreenViewModel::BlockCalls) << int(ContactsScreenViewModel::InvisibleCalls)
                                              << "Calls from this contact are hidden." << "Block Calls" << "Disable Invisibility";
        // The second block undoes the first, so both entries show their starting texts and the
        // notice speaks of a reset.
        QTest::newRow("block twice") << int(ContactsScreenViewModel::BlockCalls) << int(ContactsScreenViewModel::BlockCalls)
                                     << "Call privacy reset for this contact." << "Block Calls" << "Invisible Calls";
    }
    void callPrivacyToggles()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, secondNotice);
        QFETCH(QString, blockEntry);
        QFETCH(QString, invisibleEntry);
        _friend = _w->otherAccount(QStringLiteral("Friend"));
        TestAsync::run(_chat().addContact(_friend->uin().toLongLong()));
        const QString uin = _friend->uin();
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(rowUins(*model->contacts()).contains(uin));
        QSignalSpy notices(model, &ContactsScreenViewModel::notice);
        model->run(uin, first);
        // Waits for the first change to finish, so that the second starts from the state it left.
        QTRY_COMPARE(notices.count(), 1);
        model->run(uin, second);
        QTRY_COMPARE(notices.count(), 2);
        QCOMPARE(notices.at(1).at(0).toString(), secondNotice);
        const QVariantList entries = model->actionsFor(uin);
        // The entries are read by position, 6 for blocking and 7 for invisibility, so inserting or
        // reordering actions means changing these indexes. A position past the end of the list
        // gives an empty text and fails the comparison.
        QCOMPARE(entries.value(6).toMap().value(QStringLiteral("text")).toString(), blockEntry);
        QCOMPARE(entries.value(7).toMap().value(QStringLiteral("text")).toString(), invisibleEntry);
    }

    void renameSavesAndResets()
    {
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        // A contact without a local name reports an empty one, not its server name; the name
        // editor can tell the two apart.
        QCOMPARE(model->namesOf(QStringLiteral("9003")).value(QStringLiteral("localName")).toString(), QString());
        QSignalSpy notices(model, &ContactsScreenViewModel::notice);
        // The name is trimmed before it is stored: "  Bo  " becomes the title "Bo".
        model->saveLocalName(QStringLiteral("9003"), QStringLiteral("  Bo  "));
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Contact name saved."));
        QTRY_COMPARE(rowOf(*model->contacts(), QStringLiteral("9003"))->title, QStringLiteral("Bo"));
        // Blanks trim to nothing, which counts as a reset: the local name is dropped and the title
        // falls back to the server's "Boris".
        model->saveLocalName(QStringLiteral("9003"), QStringLiteral("   "));
        QTRY_COMPARE(notices.count(), 2);
        QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("Contact name reset."));
        QTRY_COMPARE(rowOf(*model->contacts(), QStringLiteral("9003"))->title, QStringLiteral("Boris"));
    }

    // Goes through three dialogs for one contact: save, delete, then close without a button. The
    // notice count runs on across them, so it stands at 2 when the third one opens.
    void noteSavesAndDeletes()
    {
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QSignalSpy notices(model, &ContactsScreenViewModel::notice);
        const QString uin = QStringLiteral("9003");

        PrivateContactNoteDialogViewModel *dialog = _askNote(model, uin);
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), QString());
        // There is no stored note yet, so there is nothing to delete.
        QVERIFY(!dialog->deleteEnabled());
        dialog->setText(QStringLiteral("  Owes me a book "));
        dialog->save();
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Note saved."));
        QTRY_VERIFY(rowOf(*model->contacts(), uin)->privateNote);
        // The service holds the trimmed text, although the dialog was given surrounding blanks.
        QCOMPARE(_chat().privateContactNoteForUin(uin)->text(), QStringLiteral("Owes me a book"));

        // Asks for a new dialog instead of using the old pointer again. The helper waits for the
        // saved dialog to leave the page first.
        dialog = _askNote(model, uin);
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), QStringLiteral("Owes me a book"));
        dialog->remove();
        QTRY_COMPARE(notices.count(), 2);
        QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("Note deleted."));
        QTRY_VERIFY(!rowOf(*model->contacts(), uin)->privateNote);

        // Closing the dialog without a button stores nothing.
        dialog = _askNote(model, uin);
        QVERIFY(dialog);
        dialog->setText(QStringLiteral("Unsaved"));
        QObject *shown = _shownNoteDialog();
        QVERIFY(shown);
        QMetaObject::invokeMethod(shown, "close");
        QTRY_VERIFY(!_shownNoteDialog());
        // A notice that must not come cannot be waited for, so a stray save gets a short time to
        // show itself before the count is checked.
        QTest::qWait(50);
        QCOMPARE(notices.count(), 2);
        QVERIFY(!_chat().privateContactNoteForUin(uin));
    }

    void unknownUsernameSaysSoAndReloads()
    {
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QSignalSpy notices(model, &ContactsScreenViewModel::notice);
        // Attached after the first load has ended, so the changes counted here come from the
        // submitted input and not from opening the page.
        QSignalSpy changes(model, &ContactsScreenViewModel::changed);
        model->submitInput(QStringLiteral("@nobody_here"), false);
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("User not found."));
        QTRY_VERIFY(changes.count() > 0);
    }

    void addsByUinAndOpensChatsWithTheirTitles()
    {
        _friend = _w->otherAccount(QStringLiteral("Friend"));
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QSignalSpy notices(model, &ContactsScreenViewModel::notice);
        // The blanks around the UIN are accepted and trimmed. The second argument chooses the
        // outcome: false adds the contact, true opens a chat, as in the call further down.
        model->submitInput(QStringLiteral(" ") + _friend->uin() + QStringLiteral(" "), false);
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Contact added."));
        QTRY_VERIFY(rowUins(*model->contacts()).contains(_friend->uin()));

        model->submitInput(_friend->uin(), true);
        QTRY_COMPARE(_w->depth(), 1);
        // A chat opened by UIN is titled with that UIN, even though the account was created as
        // "Friend".
        QCOMPARE(_w->topPage()->property("title").toString(), QStringLiteral("UIN ") + _friend->uin());
        // A positive id shows that the pushed page got an actual conversation.
        QVERIFY(_w->topPage()->property("conversationId").toLongLong() > 0);
    }

    void openChatByUsernameTakesTheFoundName()
    {
        _friend = _w->otherAccount(QStringLiteral("Friend"));
        // Sent from the friend's own device and waited for, so the server knows the username
        // before this user looks it up.
        TestAsync::run(_friend->chat().updateProfile({.displayName = QStringLiteral("Fiona"), .username = QStringLiteral("fiona")}));
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QVERIFY(model->isValidInput(QStringLiteral("@fiona")));
        // A lone "@" has no username behind it and is turned down before any lookup.
        QVERIFY(!model->isValidInput(QStringLiteral("@")));
        model->submitInput(QStringLiteral("@fiona"), true);
        QTRY_COMPARE(_w->depth(), 1);
        // The lookup by username returns the profile, so its display name becomes the title;
        // compare the chat opened by UIN, which shows "UIN" and the number.
        QCOMPARE(_w->topPage()->property("title").toString(), QStringLiteral("Fiona"));
    }

    // Right-click and the Menu key open a contact's actions, as a long press does.
    void rightClickAndTheMenuKeyOpenTheContactsActions_data()
    {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("right click") << false;
        QTest::newRow("menu key") << true;
    }
    void rightClickAndTheMenuKeyOpenTheContactsActions()
    {
        QFETCH(bool, menuKey);
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QQuickItem *row = nullptr;
        // The assignment is the condition itself: it is repeated until the list has created the
        // row, and leaves the item in `row`. The extra parentheses mark it as intended.
        QTRY_VERIFY((row = QmlTestSupport::findItem(_w->window(), QStringLiteral("contactRow-9003"))));
        QVERIFY(QmlTestSupport::askContextActions(_w->window(), row, menuKey));
        QObject *sheet = _w->page()->findChild<QObject *>(QStringLiteral("contactActionsSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The sheet belongs to the page and not to a row, so its UIN shows which contact the
        // request was for.
        QCOMPARE(sheet->property("uin").toString(), QStringLiteral("9003"));
        // Only the actions: the row's own click (opening the chat) does not come with them.
        QTest::qWait(200);
        QCOMPARE(_w->depth(), 0);
    }

    void theAddContactDialog_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }
    void theAddContactDialog()
    {
        QFETCH(QString, language);
        ListScreenWorld::showIn(language);
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        QQuickItem *add = QmlTestSupport::findItem(_w->window(), QStringLiteral("addContactButton"));
        QVERIFY(add);
        // Raises the button's signal directly, so the test does not depend on where the button
        // lies.
        QMetaObject::invokeMethod(add, "clicked");
        QObject *dialog = _w->page()->findChild<QObject *>(QStringLiteral("addContactDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The field is still empty, and that must not be accepted.
        QVERIFY(!dialog->property("valid").toBool());
        QQuickItem *field = QmlTestSupport::findItem(_w->window(), QStringLiteral("addContactField"));
        QVERIFY(field);
        // Hexadecimal is accepted: 0x1F is 31, a usable UIN. Zero, tried next, parses as a number
        // but is refused. The binding updates as soon as the text is set, so neither check waits.
        field->setProperty("text", QStringLiteral("0x1F"));
        QVERIFY(dialog->property("valid").toBool());
        field->setProperty("text", QStringLiteral("0"));
        QVERIFY(!dialog->property("valid").toBool());
        field->setProperty("text", QStringLiteral("@anna"));
        // Gives the dialog time to finish drawing before the picture is taken.
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("add-contact-") + language);
    }

    void theNoteDialog_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }
    void theNoteDialog()
    {
        QFETCH(QString, language);
        ListScreenWorld::showIn(language);
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(!model->loading());
        PrivateContactNoteDialogViewModel *dialog = _askNote(model, QStringLiteral("9002"));
        QVERIFY(dialog);
        // Titled with the name the list shows: the local name over the server's.
        QVERIFY(dialog->dialogTitle().contains(QStringLiteral("Annie")));
        dialog->setText(QStringLiteral("Met at the conference"));
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("contact-note-") + language);
    }

    // A contact whose program quits goes offline here within seconds, and comes back online when
    // it starts again; the conversation's header reads the same presence.
    void aContactWhoQuitsGoesOfflineAndComesBack()
    {
        _friend = _w->otherAccount(QStringLiteral("Friend"));
        const QString uin = _friend->uin();
        QVERIFY(TestAsync::run(_chat().addContact(uin.toLongLong())));
        TestAsync::run(_chat().syncContacts());
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        // Puts the list row and the service's presence into one text, so a single poll has to find
        // both in agreement and a failure prints both. A contact missing from the list reads as
        // "row online 0" with an empty subtitle.
        const auto shown = [&] {
            const ContactRow *row = rowOf(*model->contacts(), uin);
            const std::optional<PresenceEvent> presence = _chat().presenceForUin(uin);
            return QStringLiteral("row online %1, %2; presence online %3")
                .arg(row && row->online)
                .arg(row ? row->subtitle : QString())
                .arg(presence && presence->isOnline);
        };
        const QString online = QStringLiteral("row online 1, online; presence online 1");
        QTRY_COMPARE(shown(), online);

        // Session and profile directory are taken before the device is destroyed. The shared
        // pointer keeps the temporary directory on disk in between, so the restarted device finds
        // its own stored data.
        const AccountSession saved = _friend->chat().session();
        const std::shared_ptr<QTemporaryDir> profile = _friend->dir();
        // Destroying the device stands for the program quitting.
        _friend.reset();
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("row online 0, UIN %1; presence online 0").arg(uin), presencePatienceMs);

        ChatTestNetwork &network = _w->world().network;
        // Signs the same account in again, so the contact keeps its UIN and the row on this side
        // can come back online.
        _friend = network.chatDevice(network.signInAgain(saved), {.dir = profile});
        _friend->initialize();
        QTRY_COMPARE_WITH_TIMEOUT(shown(), online, presencePatienceMs);
    }

    void deleteAsksWithTheNameAndRemoves()
    {
        _friend = _w->otherAccount(QStringLiteral("Friend"));
        TestAsync::run(_chat().addContact(_friend->uin().toLongLong()));
        ContactsScreenViewModel *model = _open();
        QVERIFY(model);
        QTRY_VERIFY(rowUins(*model->contacts()).contains(_friend->uin()));
        // Copied out of the row, which disappears with the deletion.
        const QString name = rowOf(*model->contacts(), _friend->uin())->title;
        QCOMPARE(model->deleteQuestion(_friend->uin()), QStringLiteral("Delete this chat?\n") + name);
        QSignalSpy finished(model, &ContactsScreenViewModel::deleteFinished);
        model->deleteContact(_friend->uin());
        QTRY_COMPARE(finished.count(), 1);
        // The signal's second argument tells whether the deletion succeeded; the count alone would
        // also accept a failure.
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QTRY_VERIFY(!rowUins(*model->contacts()).contains(_friend->uin()));
    }
};

TALVO_TEST_MAIN(TestContactsScreen)
#include "tst_contactsscreen.moc"
