/*
 * Builds a signed-in application window filled with test conversations, contacts and calls, then
 * gives tests ways to look into and steer it. The constructor works through the data in order and
 * publishes the window pointer only at the very end, so a setup that stops early leaves that
 * pointer null. The lookups and actions dereference it unchecked, so callers must see ready()
 * return true first. Lookups walk the live scene on each call rather than keeping pointers, since
 * pages and rows come and go. The destructor takes things down in a fixed order: pages, engine,
 * the two devices, then the fixture.
 */
#include "KeyboardWindow.h"

#include "chat/ChatContext.h"
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "chat/ServerSync.h"
#include "db/LocalDatabase.h"
#include "db/MessageStore.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "ui/ApplicationRoot.h"
#include "ui/home/HomeViewModel.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/AppShellViewModel.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <functional>
#include <QTest>

namespace {

// Depth first, so a match on the item itself wins over one below it, and an earlier child's
// subtree is searched before the next child.
QQuickItem *findVisible(QQuickItem *item, const QString &objectName)
{
    // Qt reports an item as invisible when any ancestor is hidden, so the whole branch can be
    // dropped here. A page hidden under another one is thus not found, even if it holds the name.
    if (!item->isVisible()) {
        return nullptr;
    }
    if (item->objectName() == objectName) {
        return item;
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisible(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

// Calls `visit` with every object under the item, the popups made there (declared or made later)
// among them, until it answers true; that object, or null.
QObject *findUnder(QObject *object, const std::function<bool(QObject *)> &visit, QSet<QObject *> &seen)
{
    // One object can be reached twice, as a QObject child and as a visual child, and is visited
    // once. Without this, openPopups() could list a popup twice.
    if (seen.contains(object)) {
        return nullptr;
    }
    seen.insert(object);
    if (visit(object)) {
        return object;
    }
    // Ownership and the visual tree differ: an item may be shown under one parent and owned by
    // another, or by none. Both sets of children are joined so that neither kind is missed.
    QObjectList children = object->children();
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        const auto childItems = item->childItems();
        for (QQuickItem *child : childItems) {
            children.append(child);
        }
    }
    for (QObject *child : std::as_const(children)) {
        if (QObject *found = findUnder(child, visit, seen)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

KeyboardWindow::KeyboardWindow() : _world(std::make_unique<ShellFixture>())
{
    const AccountSession desk = _world->savedAccount();
    ApplicationRoot::registerViews();
    _engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow *window = QmlTestSupport::showMainWindow(*_engine);
    auto *shell = window ? window->findChild<AppShellViewModel *>() : nullptr;
    // The null check comes first because both waits use the shell. Bootstrap must have ended
    // before the data below is created.
    if (!shell || !QTest::qWaitFor([&] { return shell->view() == AppShellViewModel::View::Home; }, 30'000)
        || !QTest::qWaitFor([&] { return !shell->chat()->core().sync->isBootstrapRunning(); }, 30'000)) {
        qWarning("no home screen");
        return;
    }
    ChatService &chat = *shell->chat();

    ChatTestNetwork &network = _world->network();
    _ann = network.startedChatDevice(network.createAccount(QStringLiteral("Ann")));
    const qint64 deskUin = desk.uin.toLongLong();
    _conversationId = TestAsync::run(_ann->chat().startPm(deskUin)).conversationId;
    TestAsync::run(_ann->chat().sendMessage(_conversationId, QStringLiteral("Hello from Ann")));
    TestAsync::run(chat.addContact(_ann->uin().toLongLong()));
    // Zero stands for "not there yet", which the wait below polls against while also storing the
    // id in the member.
    const auto annMessage = [&]() -> qint64 {
        const QList<LocalMessage> messages = TestAsync::run(chat.getMessages(_conversationId, 20));
        for (const LocalMessage &message : messages) {
            if (message.senderUin() == _ann->uin()) {
                return message.messageId();
            }
        }
        return 0;
    };
    if (!QTest::qWaitFor([&] { return (_annMessageId = annMessage()) != 0; }, 30'000)) {
        qWarning("Ann's message never arrived");
        return;
    }
    TestAsync::run(chat.sendMessage(_conversationId, QStringLiteral("Hi Ann")));
    TestAsync::run(chat.createTask({.parentConversationId = _conversationId, .title = QStringLiteral("Bring the slides"),
                                    .assigneeUin = deskUin}));
    // Boris, a second row in each list.
    _boris = network.startedChatDevice(network.createAccount(QStringLiteral("Boris")));
    const qint64 borisConversation = TestAsync::run(_boris->chat().startPm(deskUin)).conversationId;
    TestAsync::run(_boris->chat().sendMessage(borisConversation, QStringLiteral("Boris here")));
    TestAsync::run(chat.addContact(_boris->uin().toLongLong()));
    MessageStore store(LocalDatabase::instance());
    // Both calls are dated from one instant: Boris's is 600 seconds earlier, so Ann's is the newer
    // by exactly ten minutes.
    const QDateTime now = QDateTime::currentDateTime();
    TestAsync::run(store.upsertCallHistoryEntry(QStringLiteral("call-boris-1"), borisConversation, true, 1, QStringLiteral("Boris"),
                                                _boris->uin(), 5, now.addSecs(-600)));
    TestAsync::run(store.upsertCallHistoryEntry(callId(), _conversationId, false, 1, QStringLiteral("Ann"), _ann->uin(), 5, now));
    if (!QTest::qWaitFor([&] { return TestAsync::run(chat.getContacts()).size() == 2; }, 30'000)) {
        qWarning("the contacts never came");
        return;
    }
    // The two calls were written straight to the store, so the change is announced by hand.
    chat.core().context->streams().callHistory.raise();

    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning("the window never became active");
        return;
    }
    // Set last: ready() tests this pointer, and each early return above leaves it null.
    _window = window;
}

KeyboardWindow::~KeyboardWindow()
{
    if (_window) {
        // The pages go first, and the toolkit's pictures they leave in Qt's picture cache (a menu's
        // icons) are dropped from it while the window still draws: a texture is freed only by a
        // frame after its picture went.
        if (!QMetaObject::invokeMethod(item(QStringLiteral("rootStack")), "clear")) {
            qWarning("the page stack did not clear");
        }
        QTest::qWait(50);
        _window->releaseResources();
        _window->update();
        // The condition is never true, so this simply keeps the event loop running for the full
        // 200 ms, letting frames be drawn.
        QTest::qWaitFor([] { return false; }, 200);
    }
    _engine.reset();
    // Objects handed to deleteLater() are normally freed by the event loop. They are flushed here
    // so that they go while the devices and the fixture still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _boris.reset();
    _ann.reset();
    _world.reset();
}

QQuickItem *KeyboardWindow::_root() const
{
    // Above the content, so that the dialogs in the window's overlay are found too.
    QQuickItem *root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    return root;
}

QQuickItem *KeyboardWindow::item(const QString &objectName) const
{
    return findVisible(_root(), objectName);
}

QObject *KeyboardWindow::object(const QString &objectName) const
{
    QSet<QObject *> seen;
    return findUnder(_root(), [&](QObject *object) { return object->objectName() == objectName; }, seen);
}

// The visitor answers false even on a match, which keeps the walk going through the whole tree. A
// popup counts as soon as it is visible, so one still opening or closing is listed too.
QList<QObject *> KeyboardWindow::openPopups() const
{
    QList<QObject *> open;
    QSet<QObject *> seen;
    findUnder(
        _root(),
        [&](QObject *object) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool()) {
                open.append(object);
            }
            return false;
        },
        seen);
    return open;
}

// Climbs from the focused item through its visual parents. With no focus the loop does not run and
// the answer is false.
bool KeyboardWindow::overlayHasKeyboard() const
{
    for (QQuickItem *item = focused(); item; item = item->parentItem()) {
        if (item->inherits("QQuickOverlay") || item->objectName() == u"messageActionOverlay") {
            return true;
        }
    }
    return false;
}

// True when no popup is open. One in the middle of its opening or closing transition is visible
// but not "opened", which makes this false.
bool KeyboardWindow::popupsSettled() const
{
    const auto open = openPopups();
    return std::all_of(open.begin(), open.end(), [](QObject *popup) { return popup->property("opened").toBool(); });
}

QString KeyboardWindow::focusedName() const
{
    for (QQuickItem *item = focused(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty()) {
            return item->objectName();
        }
    }
    return QStringLiteral("(nothing)");
}

int KeyboardWindow::depth() const
{
    return item(QStringLiteral("rootStack"))->property("depth").toInt();
}

QQuickItem *KeyboardWindow::topPage() const
{
    return item(QStringLiteral("rootStack"))->property("currentItem").value<QQuickItem *>();
}

// The tab indexes the array directly, so it must be 0 to 4 and the names must stay in the order of
// HomeViewModel's numbering. Tab 2, for example, waits for chatListScreen.
bool KeyboardWindow::selectTab(int tab)
{
    static const char *const screens[] = {"contactsScreen", "callsScreen", "chatListScreen", "tasksScreen", "settingsScreen"};
    _window->findChild<HomeViewModel *>()->selectTab(tab);
    return QTest::qWaitFor([&] { return item(QString::fromLatin1(screens[tab])) != nullptr; }, 10'000);
}

// False if the navigator refuses the page or it is not usable within 10 seconds. Usable means both
// seeded messages are listed, the composer has the keyboard and the page stack has finished its
// transition.
bool KeyboardWindow::openConversation()
{
    auto *shell = _window->findChild<AppShellViewModel *>();
    const QVariantMap properties{{QStringLiteral("chat"), QVariant::fromValue(shell->chatHandle())},
                                 {QStringLiteral("conversationId"), _conversationId},
                                 {QStringLiteral("title"), QStringLiteral("Ann")}};
    if (!AppNavigator::instance().open(QStringLiteral("DialogScreen"), properties)) {
        return false;
    }
    return QTest::qWaitFor(
        [&] {
            QQuickItem *page = topPage();
            QQuickItem *history = page && page->objectName() == u"dialogScreen" ? item(QStringLiteral("historyList")) : nullptr;
            // A message's actions need the page to know its conversation, which comes apart from the
            // history: a private one shows the remote desktop button once known.
            const QObject *model = page ? page->property("viewModel").value<QObject *>() : nullptr;
            return history && history->property("count").toInt() >= 2 && focusedName() == u"composerField"
                && !item(QStringLiteral("rootStack"))->property("busy").toBool() && model
                && model->property("remoteDesktopShown").toBool();
        },
        10'000);
}

void KeyboardWindow::reset()
{
    // Escape is pressed only while an overlay has the keyboard, because on a page it would act on
    // the page itself. The limit of three keeps a stuck overlay from hanging the cleanup.
    for (int press = 0; press < 3 && overlayHasKeyboard(); ++press) {
        QTest::keyClick(_window, Qt::Key_Escape);
        QTest::qWait(300);
    }
    // Closes what Escape did not reach, such as a popup open without the keyboard.
    const auto popups = openPopups();
    for (QObject *popup : popups) {
        QMetaObject::invokeMethod(popup, "close");
    }
    QQuickItem *stack = item(QStringLiteral("rootStack"));
    // Goes back one page per round until only the home page is left: a depth of 3 takes two
    // rounds. Each step waits for the stack to be idle before and after, so that no step starts
    // during a transition.
    for (int page = 0; page < 5 && stack->property("depth").toInt() > 1; ++page) {
        QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 5'000);
        QMetaObject::invokeMethod(stack, "goBack");
        QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 5'000);
    }
    // Looked up with object() rather than item() because another tab may be showing, which leaves
    // the chat list hidden but its query still set.
    if (QObject *chats = object(QStringLiteral("chatListScreen"))) {
        QMetaObject::invokeMethod(chats, "setQueryText", Q_ARG(QVariant, QString()));
    }
    selectTab(HomeViewModel::chatsTab);
    QTest::qWait(300); // closing transitions
}
