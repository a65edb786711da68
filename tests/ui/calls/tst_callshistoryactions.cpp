/*
 * Drives the calls screen's model, and in the last two tests the page itself, against finished
 * calls in the caller's history. A typical test makes an entry with _pastCall(), binds a model
 * with _screen(), waits until the entry shows up and then acts on it by call id. The model answers
 * through signals, which spies catch; a dialog arrives as a signal argument, and the test answers
 * it directly. The accounts are built anew in init(), while the sound, locale and theme singletons
 * outlive a test and are put back in cleanup(). Rows reach the model later than the service's own
 * state, so they are polled.
 */
#include "CallsViewFixture.h"
#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "protocol/CallRequests.h"
#include "protocol/RequestType.h"
#include "support/ChatTestWorld.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/calls/CallsScreenViewModel.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

// What the user does with the calls history, on real calls between two chat services of the
// development server (fake media engines): redial, the actions menu, call privacy, the private
// note, deletion and the live rooms, through the screen's model and through the page.
class TestCallsHistoryActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<TwoAccounts> _accounts;

    // The model works on a handle that _accounts owns, so it must be gone before cleanup() resets
    // the accounts. Tests keep it as a local, which ends with the test function.
    std::unique_ptr<CallsScreenViewModel> _screen()
    {
        auto model = std::make_unique<CallsScreenViewModel>();
        model->setChat(_accounts->handle.get());
        return model;
    }

    // A call from the caller to the callee that the callee declines; the caller's history then
    // holds it. Gives its call id.
    QString _pastCall(CallMediaType media)
    {
        // Remote desktop has a start function of its own; the other media types go through
        // startCall().
        const CallStartResult started = media == CallMediaType::remoteDesktop
                                            ? TestAsync::run(_accounts->caller->chat().startRemoteDesktop(_accounts->conversation))
                                            : TestAsync::run(_accounts->caller->chat().startCall(_accounts->conversation, media));
        // QTRY_VERIFY leaves its function with a plain return, which would not compile in one that
        // returns a QString. Inside a void lambda it does; a failed wait then ends the lambda
        // alone.
        [&] { QTRY_VERIFY(_accounts->callee->chat().activeCall().has_value()); }();
        TestAsync::run(_accounts->callee->chat().rejectCall(_accounts->callee->chat().activeCall()->callId));
        using namespace std::chrono_literals;
        // The finished call is still the caller's active call at this point. The fake clock is
        // moved only after that state has been seen, and then both sides let go of the call.
        [&] { QTRY_VERIFY(_accounts->caller->chat().activeCall() && isFinishedCallState(_accounts->caller->chat().activeCall()->state)); }();
        _accounts->world->fake.clock.advance(5s);
        [&] { QTRY_VERIFY(!_accounts->caller->chat().activeCall()); }();
        // Both sides have to be free before a test goes on, because a caller with an active call
        // gets a notice instead of a redial.
        [&] { QTRY_VERIFY(!_accounts->callee->chat().activeCall()); }();
        return started.callId;
    }

    // The kind is compared as well as the key, since the history also holds rows that are not
    // entries, such as room tiles. The const_cast is there to call history() on a const model.
    static bool _hasEntry(const CallsScreenViewModel &screen, const QString &callId)
    {
        for (const CallsHistoryRow &row : const_cast<CallsScreenViewModel &>(screen).history()->rows()) {
            if (row.kind == CallsHistoryRow::Kind::entry && row.key == callId) {
                return true;
            }
        }
        return false;
    }

    // Finds a row of any kind, by call id for an entry or by room id for a room tile. An unknown
    // key gives a default row, so a test that polls for a text simply goes on polling until the
    // row arrives.
    static CallsHistoryRow _row(CallsScreenViewModel &screen, const QString &key)
    {
        for (const CallsHistoryRow &row : screen.history()->rows()) {
            if (row.key == key) {
                return row;
            }
        }
        return {};
    }

private Q_SLOTS:
    // Qt Quick Controls takes its style when the first control is loaded, so the style has to be
    // set before any test opens a page.
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance();
    }

    // Runs before each test function and again before each data row, so no call, note or privacy
    // setting carries over from one row to the next.
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _accounts = std::make_unique<TwoAccounts>();
        SoundService::instance().resetForTesting();
    }

    // Qt Test runs this after a failed test too, and by then the test's own models and views are
    // destroyed. That is what lets the accounts go here.
    void cleanup()
    {
        SoundService::instance().resetForTesting();
        _accounts.reset();
        // The page test may have left Russian or the light theme in these singletons, and the
        // other tests compare English texts.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void redialAsksAndCallsTheSameWay_data()
    {
        // The media type travels as an int and is cast back in the test; the second column is the
        // confirm button's text, which differs by media type.
        QTest::addColumn<int>("media");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("voice") << int(CallMediaType::voice) << "Voice Call";
        QTest::newRow("video") << int(CallMediaType::video) << "Video Call";
        // A remote desktop entry asks for the peer's screen again, with its viewer record.
        QTest::newRow("remote desktop") << int(CallMediaType::remoteDesktop) << "Remote Desktop";
    }
    // Redials twice: the first dialog is cancelled and must start nothing, the second is confirmed
    // and must start a call of the entry's own media type.
    void redialAsksAndCallsTheSameWay()
    {
        QFETCH(int, media);
        QFETCH(QString, confirm);
        const QString callId = _pastCall(CallMediaType(media));
        const auto screen = _screen();
        QTRY_VERIFY(_hasEntry(*screen, callId));
        QSignalSpy asked(screen.get(), &CallsScreenViewModel::confirmRequested);

        screen->redial(callId);
        QTRY_COMPARE(asked.size(), 1);
        // Taking the signal out empties the spy, so the wait for a size of 1 after the second
        // redial counts the new dialog and not this one.
        auto *dialog = asked.takeFirst().first().value<CallConfirmDialogViewModel *>();
        QCOMPARE(dialog->title(), QStringLiteral("Call again"));
        QCOMPARE(dialog->message(), "Call " + _row(*screen, callId).title + " again?");
        QCOMPARE(dialog->cancelText(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->confirmText(), confirm);
        // _pastCall() has already started a call, so the frames are compared with this count and
        // not with zero.
        const int startsBefore = _accounts->world->network.framesFrom(*_accounts->caller, RequestType::startCall);
        dialog->cancel();
        // Something that must not happen cannot be polled for; the pause gives a wrongly started
        // call time to show.
        QTest::qWait(50);
        QVERIFY(!_accounts->caller->chat().activeCall());
        QCOMPARE(_accounts->world->network.framesFrom(*_accounts->caller, RequestType::startCall), startsBefore);

        // Clears what the past call logged. Otherwise a beginOutgoingRequest from the first remote
        // desktop call could pass for one made by the redial.
        _accounts->caller->engines().log->entries.clear();
        screen->redial(callId);
        QTRY_COMPARE(asked.size(), 1);
        asked.takeFirst().first().value<CallConfirmDialogViewModel *>()->confirm();
        QTRY_VERIFY(_accounts->caller->chat().activeCall().has_value());
        QCOMPARE(int(_accounts->caller->chat().activeCall()->mediaType), media);
        // The active call can appear while the redial is still under way, so the engine's log is
        // read only once the model is no longer busy.
        QTRY_VERIFY(!screen->busy());
        // Checked both ways: the entry must be there for remote desktop and must be missing for
        // voice and video.
        QCOMPARE(_accounts->caller->engines().log->entries.join(' ').contains(QStringLiteral("beginOutgoingRequest")),
                 media == int(CallMediaType::remoteDesktop));
    }

    void redialDuringACallOnlyTellsWhy()
    {
        const QString callId = _pastCall(CallMediaType::voice);
        const auto screen = _screen();
        QTRY_VERIFY(_hasEntry(*screen, callId));
        TestAsync::run(_accounts->caller->chat().startCall(_accounts->conversation, CallMediaType::voice));
        // The call was started on the service, not through this model; full screen shows that the
        // model has learnt of it before the redial is tried.
        QTRY_VERIFY(screen->fullscreen());
        QSignalSpy asked(screen.get(), &CallsScreenViewModel::confirmRequested);
        QSignalSpy notices(screen.get(), &CallsScreenViewModel::notice);
        screen->redial(callId);
        // Compared without waiting: the refusal has to be out by the time redial() returns.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("You already have an active call."));
        QCOMPARE(asked.size(), 0);
    }

    // Walks the privacy toggles. Action numbers count from 1 while the label list counts from 0,
    // so action 5 is the label at index 4 (Block Calls) and action 6 the one at index 5 (Invisible
    // Calls).
    void theMenuFollowsThePeersPrivacy()
    {
        const QString callId = _pastCall(CallMediaType::voice);
        const auto screen = _screen();
        QTRY_VERIFY(_hasEntry(*screen, callId));
        QSignalSpy menus(screen.get(), &CallsScreenViewModel::actionsRequested);
        QSignalSpy notices(screen.get(), &CallsScreenViewModel::notice);
        screen->showHistoryActions(callId);
        QCOMPARE(menus.size(), 1);
        // Argument 1 of the signal is the menu's title and argument 2 its labels in order.
        QCOMPARE(menus.first().at(1).toString(), _row(*screen, callId).title);
        QCOMPARE(menus.first().at(2).toStringList(),
                 (QStringList{"Note", "Voice Call", "Video Call", "Open Chat", "Block Calls", "Invisible Calls",
                              "Delete Call"}));

        screen->runHistoryAction(callId, 5);
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("Calls from this contact are blocked."));
        // The notice and the row are updated separately, so the subtitle is polled even though the
        // notice is already here.
        QTRY_VERIFY(_row(*screen, callId).subtitle.endsWith(QStringLiteral(" • Block Calls")));
        screen->showHistoryActions(callId);
        // This spy is never emptied, so last() is the menu just opened. Its fifth label now offers
        // the way back.
        QCOMPARE(menus.last().at(2).toStringList().at(4), QStringLiteral("Allow Calls"));

        // The same number undoes the block: action 5 is a toggle that goes by the contact's
        // current privacy.
        screen->runHistoryAction(callId, 5);
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("Call privacy reset for this contact."));
        QTRY_VERIFY(!_row(*screen, callId).subtitle.contains(QStringLiteral("Block Calls")));

        screen->runHistoryAction(callId, 6);
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("Calls from this contact are hidden."));
        QTRY_VERIFY(_row(*screen, callId).subtitle.endsWith(QStringLiteral(" • Invisible Calls")));
        screen->showHistoryActions(callId);
        QCOMPARE(menus.last().at(2).toStringList().at(5), QStringLiteral("Disable Invisibility"));
    }

    // The entry is a voice call, so a video call shows that action 3 sets the media type itself.
    // Unlike redial(), it starts without a dialog to confirm.
    void theMenuStartsAVideoCall()
    {
        const QString callId = _pastCall(CallMediaType::voice);
        const auto screen = _screen();
        QTRY_VERIFY(_hasEntry(*screen, callId));
        screen->runHistoryAction(callId, 3);
        QTRY_VERIFY(_accounts->caller->chat().activeCall().has_value());
        QCOMPARE(_accounts->caller->chat().activeCall()->mediaType, CallMediaType::video);
    }

    // Opens the note dialog three times with action 1: to save blanks, to save a padded text, and
    // to remove the note. Each opening brings a dialog of its own, taken from the spy.
    void theNoteIsSavedDeletedAndBlanksChangeNothing()
    {
        const QString callId = _pastCall(CallMediaType::voice);
        const QString peer = _accounts->callee->uin();
        const auto screen = _screen();
        QTRY_VERIFY(_hasEntry(*screen, callId));
        QSignalSpy dialogs(screen.get(), &CallsScreenViewModel::noteDialogRequested);
        QSignalSpy notices(screen.get(), &CallsScreenViewModel::notice);

        screen->runHistoryAction(callId, 1);
        QTRY_COMPARE(dialogs.size(), 1);
        auto *dialog = dialogs.takeFirst().first().value<PrivateContactNoteDialogViewModel *>();
        // Blanks count as no text, so neither a notice nor a note may follow; the pause below
        // leaves time for either to appear.
        dialog->setText(QStringLiteral("   "));
        dialog->save();
        dialog->dismiss();
        QTest::qWait(50);
        QCOMPARE(notices.size(), 0);
        QVERIFY(!_accounts->caller->chat().hasPrivateContactNoteForUin(peer));

        screen->runHistoryAction(callId, 1);
        QTRY_COMPARE(dialogs.size(), 1);
        dialog = dialogs.takeFirst().first().value<PrivateContactNoteDialogViewModel *>();
        // The text is trimmed on saving: these 17 characters are stored as the 14 of "owes me a
        // call".
        dialog->setText(QStringLiteral("  owes me a call "));
        dialog->save();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("Note saved."));
        QCOMPARE(_accounts->caller->chat().privateContactNoteForUin(peer)->text(), QStringLiteral("owes me a call"));
        QTRY_VERIFY(_row(*screen, callId).hasNote);

        screen->runHistoryAction(callId, 1);
        QTRY_COMPARE(dialogs.size(), 1);
        dialog = dialogs.takeFirst().first().value<PrivateContactNoteDialogViewModel *>();
        // A reopened dialog starts from the stored text, so the padding typed before is gone here
        // too.
        QCOMPARE(dialog->text(), QStringLiteral("owes me a call"));
        dialog->remove();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("Note deleted."));
        // Once the notice is out the service must already have dropped the note, so this is not
        // polled; the row follows later and is.
        QVERIFY(!_accounts->caller->chat().hasPrivateContactNoteForUin(peer));
        QTRY_VERIFY(!_row(*screen, callId).hasNote);
    }

    // Reaches the same question by two ways, deleteHistoryEntry() and menu action 7. The first is
    // cancelled and the second confirmed.
    void deletingAsksFirst()
    {
        const QString callId = _pastCall(CallMediaType::voice);
        const auto screen = _screen();
        QTRY_VERIFY(_hasEntry(*screen, callId));
        QSignalSpy asked(screen.get(), &CallsScreenViewModel::confirmRequested);
        QSignalSpy answers(screen.get(), &CallsScreenViewModel::deleteAnswered);
        QSignalSpy notices(screen.get(), &CallsScreenViewModel::notice);

        screen->deleteHistoryEntry(callId);
        QTRY_COMPARE(asked.size(), 1);
        auto *dialog = asked.takeFirst().first().value<CallConfirmDialogViewModel *>();
        QCOMPARE(dialog->title(), QStringLiteral("Delete Call"));
        QCOMPARE(dialog->message(), "Delete call entry with " + _row(*screen, callId).title + "?");
        QVERIFY(dialog->destructive());
        dialog->cancel();
        QTRY_COMPARE(answers.size(), 1);
        // A cancel is answered too, with false, so whoever asked learns that the entry stays.
        QCOMPARE(answers.takeFirst(), (QVariantList{callId, false}));
        QVERIFY(_hasEntry(*screen, callId));

        screen->runHistoryAction(callId, 7);
        QTRY_COMPARE(asked.size(), 1);
        asked.takeFirst().first().value<CallConfirmDialogViewModel *>()->confirm();
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.takeFirst(), (QVariantList{callId, true}));
        // Read without waiting, so the notice must be out by the time the answer is seen. The row
        // may go a little later and is polled.
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Call entry deleted."));
        QTRY_VERIFY(!_hasEntry(*screen, callId));
    }

    // A third account opens the room, so the caller is a group member who has not joined yet.
    void aRoomIsJoinedFromItsTile()
    {
        auto member = _accounts->world->network.peer(_accounts->world->network.createAccount(QStringLiteral("Cy")));
        const qint64 group = member->createGroup(QStringLiteral("Choir"), {_accounts->caller->uin().toLongLong()});
        // Sent on the member's own client. The caller's screen has to learn of the room by itself,
        // hence the wait for its tile.
        const GroupCallRoomResult live = TestAsync::run(CallRequests::createGroupCallRoom(member->client(), group));
        const auto screen = _screen();
        QTRY_COMPARE(_row(*screen, live.roomId).action, QStringLiteral("Join voice chat"));
        screen->joinRoom(live.roomId);
        QTRY_VERIFY(_accounts->caller->chat().isJoinedToGroupVoiceRoom(*_accounts->caller->chat().groupVoiceRoomForConversation(group)));
        // The tile keeps its key, the room id; joining changes only what it offers and says.
        QTRY_COMPARE(_row(*screen, live.roomId).action, QStringLiteral("Open room"));
        QCOMPARE(_row(*screen, live.roomId).subtitle, QStringLiteral("You are in this room."));
    }

    // The model never gets a chat here, so the ids are unknown to it and the calls must return
    // without asking for a dialog or a menu.
    void withoutAChatServiceNothingActs()
    {
        CallsScreenViewModel screen;
        QSignalSpy asked(&screen, &CallsScreenViewModel::confirmRequested);
        QSignalSpy menus(&screen, &CallsScreenViewModel::actionsRequested);
        screen.redial(QStringLiteral("c1"));
        screen.showHistoryActions(QStringLiteral("c1"));
        screen.runHistoryAction(QStringLiteral("c1"), 2);
        screen.joinRoom(QStringLiteral("r1"));
        QCOMPARE(asked.size(), 0);
        QCOMPARE(menus.size(), 0);
    }

    // Right-click and the Menu key open an entry's menu, as a long press does.
    void rightClickAndTheMenuKeyOpenTheEntrysMenu_data()
    {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("right click") << false;
        QTest::newRow("menu key") << true;
    }
    void rightClickAndTheMenuKeyOpenTheEntrysMenu()
    {
        QFETCH(bool, menuKey);
        const QString callId = _pastCall(CallMediaType::voice);
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml"),
                       {{QStringLiteral("chat"), QVariant::fromValue(_accounts->handle.get())}}, QSize(400, 720));
        QVERIFY2(view.item, qPrintable(view.error));
        // Looks the item up afresh on each poll. It may not exist yet, which is why the waits test
        // for null before isVisible().
        const auto item = [&](const QString &name) { return QmlTestSupport::findItem(&view.window, name); };
        QTRY_VERIFY(item("entryTile-" + callId) && item("entryTile-" + callId)->isVisible());
        QVERIFY(QmlTestSupport::askContextActions(&view.window, item("entryTile-" + callId), menuKey));
        QTRY_VERIFY(item("callAction1") && item("callAction1")->isVisible());
    }

    void thePageShowsTheActions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        QTest::newRow("en dark") << "en" << int(ThemeMode::dark);
        QTest::newRow("en light") << "en" << int(ThemeMode::light);
        QTest::newRow("ru light") << "ru" << int(ThemeMode::light);
    }
    // Finds items by object name and never by text, so the same steps work in both languages. The
    // order matters: menu, delete by menu, then delete by swipe on the same tile.
    void thePageShowsTheActions()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        // Language and theme are set before the view is created, so the page is built with them
        // from the start.
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(ThemeMode(theme));
        const QString callId = _pastCall(CallMediaType::video);
        TestAsync::run(_accounts->caller->chat().setPrivateContactNote(_accounts->callee->uin(), QStringLiteral("note")));
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml"),
                       {{QStringLiteral("chat"), QVariant::fromValue(_accounts->handle.get())}}, QSize(400, 720));
        QVERIFY2(view.item, qPrintable(view.error));
        QQuickWindow &window = view.window;
        const auto item = [&](const QString &name) { return QmlTestSupport::findItem(&window, name); };
        QTRY_VERIFY(item("entryTile-" + callId) && item("entryTile-" + callId)->isVisible());
        const QString suffix = language + (theme == int(ThemeMode::dark) ? "-dark" : "-light");
        QmlTestSupport::saveScreenshot(&window, "calls-history-" + suffix);

        // A long press opens the menu.
        QQuickItem *tile = item("entryTile-" + callId);
        // Scene coordinates are the window's own, which the mouse functions expect. The swipe
        // further down starts from this same point.
        const QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, centre);
        // The button is still held here: the wait runs the event loop until the long press is
        // recognised, and the release comes only after the menu is open.
        QTRY_VERIFY(item("callAction1") && item("callAction1")->isVisible());
        QTest::mouseRelease(&window, Qt::LeftButton, {}, centre);
        // Lets the menu settle, so that the screenshot and the click position below match where it
        // ends up.
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(&window, "calls-history-menu-" + suffix);
        // "Delete Call" asks first; cancelling keeps the entry.
        QQuickItem *remove = item("callAction7");
        QTest::mouseClick(&window, Qt::LeftButton, {}, remove->mapToScene(QPointF(20, remove->height() / 2)).toPoint());
        QTRY_VERIFY(item("callConfirmYes") && item("callConfirmYes")->isVisible());
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(&window, "calls-history-delete-" + suffix);
        QQuickItem *cancel = item("callConfirmCancel");
        QTest::mouseClick(&window, Qt::LeftButton, {}, cancel->mapToScene(QPointF(10, cancel->height() / 2)).toPoint());
        // The dialog's items vanish altogether when it closes, so the lookup must come back empty.
        QTRY_VERIFY(!item("callConfirmYes"));
        QVERIFY(item("entryTile-" + callId));

        // A swipe towards the start asks too; cancelling puts the tile back.
        QTest::mousePress(&window, Qt::LeftButton, {}, centre);
        // Ten moves of 36 make 360 pixels, most of the 400 wide window. Going in steps gives the
        // tile a drag to follow instead of a single jump.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(&window, centre - QPoint(step * 36, 0));
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, centre - QPoint(360, 0));
        QTRY_VERIFY(item("callConfirmCancel") && item("callConfirmCancel")->isVisible());
        // Looked up again, because the button of the first dialog went away with it.
        cancel = item("callConfirmCancel");
        QTest::mouseClick(&window, Qt::LeftButton, {}, cancel->mapToScene(QPointF(10, cancel->height() / 2)).toPoint());
        // A swipe position of 0 means the tile is closed. It is polled because the tile may take
        // time to slide back.
        QTRY_COMPARE(tile->property("swipe").value<QObject *>()->property("position").toDouble(), 0.0);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated moc code has to be included
// below, or its meta-object would be undefined at link time.
TALVO_TEST_MAIN(TestCallsHistoryActions)
#include "tst_callshistoryactions.moc"
