/*
 * Runs three programs, two on one account and one on another, each through its own fault proxy to
 * a server inside this process, and checks that no message is lost while faults strike. run() sets
 * up the accounts and conversations, drives random acts and faults until the planned number of
 * messages is sent, waits for the devices to settle and then checks them. What is sent goes into
 * the ledger, and at the end each device's database is compared with the ledger and with the
 * server's own log. A failed step adds to _figures.problems, which also ends the traffic.
 */
#include "SoakDriver.h"

#include "RoadSteps.h"
#include "server/state/MessageLog.h"
#include "support/RawSqlite.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Every wait is generous: a message may wait out a server restart and the reconnect after it, in
// programs under the sanitizers.
constexpr int waitMs = 90000;
// How long after a fault a device may still be catching up.
constexpr qint64 awayGraceMs = 15000;

// AddressSanitizer keeps freed memory in quarantine (256 MB by default) before reusing it, so a
// sanitized program's resident size says nothing of its own growth; the figures are still printed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memoryIsInflated = true;
#else
constexpr bool memoryIsInflated = false;
#endif
// These numbers go as they are to the message action menu's choose and deleteMessage, so they must
// stay equal to the values the program uses there.
constexpr int replyAction = 0;
constexpr int editAction = 1;
constexpr int deleteForEveryone = 1;
// The position is the device's number throughout: 0 and 1 share A's account, 2 is B. _act relies
// on this when it looks for the other account's messages.
const QStringList deviceNames{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B")};
// In the order of _conversations. The names go into the message texts, so a text found on a device
// also tells which conversation it was meant for.
const char *conversationNames[] = {"pm", "group", "task"};
const QString taskTitle = QStringLiteral("Soak task");
// What the others write while a program is quit: more than the sync's first look at each
// conversation takes in, so the program comes back to stretches it has not seen.
constexpr int writtenWhileQuit = 30;

// Several conversation pages are open in a program at once, so the target names the page by its
// conversation id as well as by its screen.
HostTarget history(const QJsonValue &conversationId)
{
    return {QStringLiteral("dialogScreen"), QStringLiteral("viewModel.history"), {{QStringLiteral("conversationId"), conversationId}}};
}

HostTarget page(const QJsonValue &conversationId, const QString &path = QStringLiteral("viewModel"))
{
    return {QStringLiteral("dialogScreen"), path, {{QStringLiteral("conversationId"), conversationId}}};
}

// waitForRow answers with the matching row under "row". If that is absent the result is an empty
// object, whose fields read as undefined.
QJsonObject rowOf(const HostAnswer &waited)
{
    return waited.value.toObject().value(QStringLiteral("row")).toObject();
}

// Indexed by the fault's number, so the words must stand in the order of the Fault values. A new
// fault needs its words here, or the lookup would run past the end.
const char *faultName(int fault)
{
    static const char *names[] = {"server restart", "all connections dropped", "all connections stalled",
                                  "a connection cut mid-frame", "a program killed", "a program quit"};
    return names[fault];
}

// The first sequence numbers of a list, for a problem's words.
QString seqList(const QList<qint64> &seqs)
{
    QStringList words;
    // mid() copes with a shorter list. Of 25 numbers the first 20 are written and ", ..." tells
    // that more follow.
    for (const qint64 seq : seqs.mid(0, 20)) {
        words << QString::number(seq);
    }
    return words.join(QStringLiteral(", ")) + (seqs.size() > 20 ? QStringLiteral(", ...") : QString());
}

// Lets the event loop run for a while: the in-process server and the proxies serve meanwhile.
void spin(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // processEvents returns at once when nothing is due, so the short sleep after it keeps the
        // loop from taking a whole core. The wait can therefore overrun by some milliseconds,
        // which its callers, all of them polling, do not mind.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace

// The one seeded generator draws the acts, the faults and their times, so an added or removed draw
// changes everything drawn after it for the same seed. The devices get no proxy yet: that needs
// the server's port, known once _setUp has it listening.
SoakDriver::SoakDriver(SoakPlan plan) : _plan(plan), _random(plan.seed), _ledger(deviceNames)
{
    for (const QString &name : deviceNames) {
        Device device;
        device.name = name;
        device.host = std::make_unique<InstanceHost>(name);
        _devices.push_back(std::move(device));
    }
}

SoakDriver::~SoakDriver()
{
    // The host goes first, so that the proxy its program connects through is still there while the
    // host is torn down.
    for (Device &device : _devices) {
        device.host.reset();
        device.proxy.reset();
    }
}

SoakFigures SoakDriver::run()
{
    // Fault times, the devices' away times and the trace are all read from this clock, so it has
    // to run before the set-up begins.
    _clock.start();
    std::printf("soak: seed %u (TALVO_SOAK_SEED=%u reproduces it), %d messages\n", _plan.seed, _plan.seed, _plan.messages);
    std::fflush(stdout);
    if (_setUp() && _traffic()) {
        // The result of settling is not needed: when time ran out, the check still runs and names
        // exactly which messages which device lacks. A failed set-up or traffic skips both, as its
        // reason is already among the problems.
        _settle();
        _check();
    }
    _figures.wallMs = _clock.elapsed();
    if (!_figures.problems.isEmpty()) {
        _keepEvidence();
    }
    return _figures;
}

// Copies the profiles and the output for a look after a failed run, and only if TALVO_SOAK_KEEP
// names a folder. Each device gets a subfolder of its own name.
void SoakDriver::_keepEvidence()
{
    const QString folder = qEnvironmentVariable("TALVO_SOAK_KEEP");
    if (folder.isEmpty()) {
        return;
    }
    for (Device &device : _devices) {
        const QString to = QDir(folder).filePath(device.name);
        // QFile::copy does not overwrite, so what an earlier run left here would otherwise stay
        // and pass for this run's files.
        QDir(to).removeRecursively();
        QDirIterator files(device.host->profileRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            // The path relative to the profile keeps the folder structure in the copy. QFile::copy
            // creates no folders, hence the mkpath before it.
            const QString target = QDir(to).filePath(QDir(device.host->profileRoot()).relativeFilePath(from));
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(from, target);
        }
        QFile output(QDir(to).filePath(QStringLiteral("output.log")));
        if (output.open(QIODevice::WriteOnly)) {
            output.write(device.host->output().toUtf8());
        }
    }
    std::printf("soak: profiles and output kept in %s\n", qPrintable(folder));
}

void SoakDriver::_trace(const QString &what) const
{
    // Static, so the environment is read once, at the first trace, and not for each act.
    static const bool tracing = qEnvironmentVariableIsSet("TALVO_SOAK_TRACE");
    if (tracing) {
        std::printf("soak: %.1f s %s\n", double(_clock.elapsed()) / 1000.0, qPrintable(what));
        std::fflush(stdout);
    }
}

// Notes a failed answer under the given words and hands its ok through, so that steps can be
// chained with || and the first failure stops the chain. A note here is more than a log line:
// _traffic gives up as soon as there is a problem.
bool SoakDriver::_ok(const HostAnswer &answer, const QString &what)
{
    if (!answer.ok) {
        _figures.problems << what + QStringLiteral(": ") + answer.error;
    }
    return answer.ok;
}

// Brings everything to the state the traffic needs: three programs signed in and a page open on
// each of them for each conversation. The order matters, as the proxies need the server's port,
// the programs their proxy's port, and A2 an account that exists already.
bool SoakDriver::_setUp()
{
    if (!_server.listen()) {
        _figures.problems << QStringLiteral("the server does not listen: ") + _server.errorString();
        return false;
    }
    _serverHost = _server.endpoint().host;
    // Media go straight to the media endpoint: the faults are the messaging connection's.
    _server.setMediaBaseUrl(QStringLiteral("https://%1:%2").arg(_serverHost).arg(_server.media().port()));
    // One proxy for each device, so that a fault can strike a single connection and leave the
    // others alone.
    for (Device &device : _devices) {
        device.proxy = std::make_unique<FaultProxy>(_serverHost, _server.port());
        if (!device.proxy->listen()) {
            _figures.problems << QStringLiteral("a proxy does not listen");
            return false;
        }
    }
    Device &a1 = _devices[0];
    Device &a2 = _devices[1];
    Device &b = _devices[2];
    // All three are launched before the first is waited for, so they start side by side and the
    // slowest sets the time, not the sum.
    for (Device &device : _devices) {
        if (!device.host->launch(_serverHost, device.proxy->port())) {
            _figures.problems << device.host->error();
            return false;
        }
    }
    for (Device &device : _devices) {
        if (!device.host->waitUntilAnswering()) {
            _figures.problems << device.host->error();
            return false;
        }
    }
    // Just A1 and B create accounts. A2 joins A1's by linking, so the same messages must reach two
    // devices of one account.
    a1.uin = RoadSteps::onboard(*a1.host, waitMs);
    b.uin = RoadSteps::onboard(*b.host, waitMs);
    if (a1.uin.isEmpty() || b.uin.isEmpty() || !_link(a2, a1)) {
        _figures.problems << QStringLiteral("the accounts could not be set up");
        return false;
    }
    a2.uin = a1.uin;

    // A1 opens the private conversation with B and writes first, so that the others list it.
    const HostTarget contacts{QStringLiteral("contactsScreen")};
    if (!RoadSteps::addContact(*a1.host, b.uin, waitMs) ||
        !_ok(a1.host->invoke(contacts, QStringLiteral("openChat"), {b.uin}), QStringLiteral("A1 opens the chat"))) {
        return false;
    }
    // A page without a conversation has the id 0, so the wait ends when the id is something else,
    // and that value is the conversation's id.
    const HostAnswer pm = a1.host->waitForOther({QStringLiteral("dialogScreen")}, QStringLiteral("conversationId"), 0, waitMs);
    if (!_ok(pm, QStringLiteral("A1's chat page"))) {
        return false;
    }
    _conversations[0] = pm.value;
    // The first message goes through _send like the later ones, so the ledger knows it and it
    // counts towards the planned number.
    const QString first = _ledger.nextKey(0);
    if (!_send(0, 0, SoakLedger::Kind::text, first, first + QStringLiteral(" pm"))) {
        return false;
    }
    const HostTarget chats{QStringLiteral("chatListScreen")};
    if (!_ok(a1.host->invoke(chats, QStringLiteral("createGroup"), {QStringLiteral("Soak crew"), QJsonArray{b.uin}}),
             QStringLiteral("A1 creates the group"))) {
        return false;
    }
    // The private conversation's page is still there while the group's opens. Waiting for an id
    // other than pm's keeps the old page from being taken for the new one.
    const HostAnswer group = a1.host->waitForOther({QStringLiteral("dialogScreen")}, QStringLiteral("conversationId"), pm.value, waitMs);
    if (!_ok(group, QStringLiteral("A1's group page"))) {
        return false;
    }
    _conversations[1] = group.value;
    // The task comes first because the other two devices wait for it while they open their
    // conversations. A1 is not in this list: its first two pages were opened above, and
    // _createTask opens the third.
    return _createTask() && _openConversations(a2) && _openConversations(b);
}

// Starts a program again on the profile it had, through the same proxy and port. It does not wait
// until the program is signed in, which _startAgain does.
bool SoakDriver::_start(Device &device)
{
    if (!device.host->start(_serverHost, device.proxy->port())) {
        _figures.problems << device.host->error();
        return false;
    }
    return true;
}

// Signs newDevice in to signedIn's account: the new device shows a code, the signed-in one
// approves it, and the new one reaches its home screen. From the approving side on, the first step
// that fails skips the rest and is reported once at the end.
bool SoakDriver::_link(Device &newDevice, Device &signedIn)
{
    const HostTarget onboarding{QStringLiteral("onboardingScreen"), QString()};
    const HostTarget linkPage{QStringLiteral("linkDeviceScreen"), QStringLiteral("model")};
    if (!_ok(newDevice.host->waitFor({QStringLiteral("onboardingScreen")}, QStringLiteral("view"), QStringLiteral("Open"), waitMs),
             QStringLiteral("onboarding opens")) ||
        !_ok(newDevice.host->invoke(onboarding, QStringLiteral("openLinkDevice")), QStringLiteral("the link page opens"))) {
        return false;
    }
    // The code is empty until the server has given one, so the wait is for any value other than
    // the empty string.
    const HostAnswer code = newDevice.host->waitForOther(linkPage, QStringLiteral("linkCode"), QString(), waitMs);
    if (!_ok(code, QStringLiteral("a link code shows"))) {
        return false;
    }
    // The signed-in device approves the code on its linked devices page.
    HostAnswer step = signedIn.host->click(QStringLiteral("homeTab4"));
    if (step.ok) {
        step = signedIn.host->waitFor({QStringLiteral("settingsScreen"), QString()}, QStringLiteral("visible"), true, waitMs);
    }
    if (step.ok) {
        step = signedIn.host->click(QStringLiteral("linkedDevicesRow"));
    }
    if (step.ok) {
        // The page must have finished loading before the code is approved on its model.
        step = signedIn.host->waitFor({QStringLiteral("linkedDevicesScreen"), QStringLiteral("model")}, QStringLiteral("loading"), false,
                                      waitMs);
    }
    if (step.ok) {
        step = signedIn.host->invoke({QStringLiteral("linkedDevicesScreen"), QStringLiteral("model")}, QStringLiteral("approve"),
                                     {code.value});
    }
    if (step.ok) {
        step = newDevice.host->waitFor({QStringLiteral("appShell")}, QStringLiteral("view"), QStringLiteral("Home"), waitMs);
    }
    // The set-up goes on with a click on a home tab of this device, so the page must be off the
    // stack first. leavePage tells only whether it went, so a failed answer is built here for the
    // report.
    if (step.ok && !RoadSteps::leavePage(*signedIn.host, waitMs)) {
        step = HostAnswer{false, {}, QStringLiteral("%1 did not leave its linked devices page").arg(signedIn.name)};
    }
    return _ok(step, QStringLiteral("%1 links to %2's account").arg(newDevice.name, signedIn.name));
}

// Creates the task by typing a command into the private conversation's composer. It bypasses
// _send, so the ledger holds no entry for it. The composer is waited for before and after, so the
// command meets no other send and is done before the database is searched.
bool SoakDriver::_createTask()
{
    Device &a1 = _devices[0];
    const HostTarget composer = page(_conversations[0], QStringLiteral("composer"));
    // In a private conversation a task goes to the peer: B takes part in it, and both of A's devices.
    if (!RoadSteps::waitUntilComposerFree(*a1.host, _conversations[0], waitMs) ||
        !_ok(a1.host->invoke(composer, QStringLiteral("edited"), {QStringLiteral("/task ") + taskTitle}), QStringLiteral("A1 types a task")) ||
        !_ok(a1.host->invoke(composer, QStringLiteral("send")), QStringLiteral("A1 creates the task")) ||
        !RoadSteps::waitUntilComposerFree(*a1.host, _conversations[0], waitMs)) {
        return false;
    }
    // The new id is read from A1's database. The other devices later wait until the same
    // conversation is in theirs.
    const std::optional<qint64> task = _waitForTaskId(a1);
    if (!task) {
        return false;
    }
    // JSON numbers are doubles, which hold whole numbers exactly up to 2 to the power of 53.
    _conversations[taskConversation] = QJsonValue(double(*task));
    return _openConversations(a1, taskConversation);
}

std::optional<qint64> SoakDriver::_waitForTaskId(Device &device)
{
    const QDeadlineTimer deadline(waitMs);
    std::optional<qint64> task;
    // The database is looked at before the deadline, so there is at least one try. Waiting with
    // spin is needed: the server runs on this thread's event loop, and in a plain sleep the task
    // could not reach the device.
    while (!(task = _storedTaskId(device)) && !deadline.hasExpired()) {
        spin(100);
    }
    if (!task) {
        _figures.problems << device.name + QStringLiteral(" stored no task conversation");
    }
    return task;
}

// Looks the task up by its type and its title, so no other task of the run may have that title. No
// database yet, no such row and a failed read all give nothing, and _waitForTaskId simply asks
// again.
std::optional<qint64> SoakDriver::_storedTaskId(Device &device)
{
    const QString path = _databaseOf(device);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    try {
        RawSqlite db(path);
        // The program has the same database open and may be writing. SQLite then retries for up to
        // 5 seconds instead of failing at once as busy.
        sqlite3_busy_timeout(db.handle(), 5000);
        const QVariant id = db.value(QStringLiteral("SELECT conversation_id FROM conversations WHERE type = 3 AND title = ?1"), {taskTitle});
        return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
    } catch (const std::runtime_error &error) {
        qWarning() << device.name << "database:" << error.what();
        return std::nullopt;
    }
}

// Opens the conversations from the given index on and waits for each page, as _act and _messageId
// address pages by conversation id and need them there. A program started again has no pages, so
// _startAgain calls this for all of them.
bool SoakDriver::_openConversations(Device &device, int from)
{
    const HostTarget chats{QStringLiteral("chatListScreen")};
    for (int index = from; index < conversationCount; ++index) {
        const QJsonValue &conversation = _conversations[index];
        if (index == taskConversation) {
            // A task conversation is not in the chat list: it opens by its id once the device has it.
            if (!_waitForTaskId(device)) {
                return false;
            }
            if (!_ok(device.host->invoke(chats, QStringLiteral("openConversation"), {conversation, taskTitle}),
                     device.name + QStringLiteral(" opens the task")) ||
                !_ok(device.host->waitFor(page(conversation), QStringLiteral("conversationId"), conversation, waitMs),
                     device.name + QStringLiteral("'s task page"))) {
                return false;
            }
            continue;
        }
        // The row must be listed before it can be opened, which also shows that the conversation
        // has reached this device. Its title is read from the same row and handed to the page.
        const HostAnswer listed = device.host->waitForRow({QStringLiteral("chatListScreen"), QStringLiteral("viewModel.conversations")},
                                                          {{QStringLiteral("conversationId"), conversation}}, {QStringLiteral("title")},
                                                          false, waitMs);
        if (!_ok(listed, device.name + QStringLiteral(" lists a conversation")) ||
            !_ok(device.host->invoke(chats, QStringLiteral("openConversation"),
                                     {conversation, rowOf(listed).value(QStringLiteral("title"))}),
                 device.name + QStringLiteral(" opens a conversation")) ||
            !_ok(device.host->waitFor(page(conversation), QStringLiteral("conversationId"), conversation, waitMs),
                 device.name + QStringLiteral("'s conversation page"))) {
            return false;
        }
    }
    return true;
}

// Without an interval each fault comes once, in random order, at set message counts. With one,
// faults come by the clock for as long as the messages last. Between faults one random device does
// one random act in one random conversation.
bool SoakDriver::_traffic()
{
    std::vector<Fault> planned;
    std::vector<int> plannedAt;
    if (_plan.faultEvery.count() == 0) {
        planned = {Fault::serverRestart, Fault::dropAll, Fault::stall, Fault::cutMidFrame, Fault::killProgram, Fault::quitProgram};
        std::shuffle(planned.begin(), planned.end(), _random);
        // With 1000 messages the first fault falls between 150 and 208, and each later one starts
        // 116 further on, so the last falls between 730 and 788. Messages remain after it to show
        // that traffic flows again.
        const int first = _plan.messages * 15 / 100;
        const int span = _plan.messages * 70 / 100 / int(planned.size());
        for (std::size_t i = 0; i < planned.size(); ++i) {
            // The random shift is at most half a span, so the list stays in rising order, which
            // the walk through it with nextPlanned relies on.
            plannedAt.push_back(first + int(i) * span + std::uniform_int_distribution<int>(0, std::max(0, span / 2))(_random));
        }
    }
    // A round is a tenth of the messages but at least 30, so a short run does not measure memory
    // after a handful of them.
    const int round = std::max(30, _plan.messages / 10);
    qint64 nextFaultMs = _plan.faultEvery.count();
    std::size_t nextPlanned = 0;
    while (_ledger.size() < _plan.messages) {
        // Not an exact match: a fault sends messages too, 30 during a quit, so the count can jump
        // past a planned place. The fault then strikes on the next pass.
        if (nextPlanned < planned.size() && _ledger.size() >= plannedAt[nextPlanned]) {
            _fault(planned[nextPlanned++]);
        } else if (_plan.faultEvery.count() > 0 && _clock.elapsed() >= nextFaultMs) {
            // Kills and quits are the slowest faults: one in eight each.
            const int draw = std::uniform_int_distribution<int>(0, 7)(_random);
            // The draws 2 to 7 give 2, 3, 0, 1, 2, 3, so a stall and a cut come twice in eight, a
            // restart and a drop once. This needs those four to be the first Fault values.
            _fault(draw == 0 ? Fault::killProgram : draw == 1 ? Fault::quitProgram : Fault(draw % 4));
            // Counted from the end of the fault, since a kill or a quit can take long itself. With
            // an interval of 60 s the next one comes 30 to 90 s later.
            nextFaultMs = _clock.elapsed() + std::uniform_int_distribution<qint64>(_plan.faultEvery.count() / 2,
                                                                                    _plan.faultEvery.count() * 3 / 2)(_random);
        }
        // _fault returns nothing, so this is where its failures are noticed. A server that could
        // not come back is found here too, though its timer fires long after the fault.
        if (!_figures.problems.isEmpty()) {
            return false;
        }
        const int before = _ledger.size();
        const int device = std::uniform_int_distribution<int>(0, 2)(_random);
        const int conversation = std::uniform_int_distribution<int>(0, conversationCount - 1)(_random);
        bool sentMessage = false;
        if (!_act(device, conversation, sentMessage)) {
            return false;
        }
        // The quotient changes when the count crosses a round's border. With rounds of 100, going
        // from 99 to 100 gives 0 and 1, while acts that send nothing leave both equal.
        if (before / round != _ledger.size() / round) {
            // The first round measures each device. Later rounds fill in only those whose baseline
            // is 0, which are the ones started again since.
            _takeBaselines(_ledger.size() / round > 1);
            std::printf("soak: %d messages sent, %.1f s\n", _ledger.size(), double(_clock.elapsed()) / 1000.0);
            std::fflush(stdout);
        }
    }
    _figures.sent = _ledger.size();
    return true;
}

// One draw from 0 to 99 picks the act: below 5 an edit, below 10 a delete, below 15 a reaction,
// below 23 a reply, below 26 an attachment, otherwise a text. An act that does not fit falls
// through to the next: a 3 in the private conversation becomes a delete, in the task a reply. It
// returns true also when nothing was done, and false only after a failure has been noted.
bool SoakDriver::_act(int device, int conversation, bool &sentMessage)
{
    Device &actor = _devices[device];
    const QJsonValue id = _conversations[conversation];
    const int draw = std::uniform_int_distribution<int>(0, 99)(_random);
    // Targets are among its latest few, which the page's history holds without scrolling back.
    const QList<const SoakLedger::Entry *> recent = _ledger.recentOf(device, conversation, 3);
    // Null until this device has written something here. The acts that need a target then fall
    // through, in the end to a plain text.
    const SoakLedger::Entry *target = recent.isEmpty() ? nullptr
                                                       : recent.at(std::uniform_int_distribution<int>(0, int(recent.size()) - 1)(_random));
    // Pictures and files have an empty text in the ledger, so their rows could not be found by
    // bubble.text.
    const bool textTarget = target && (target->kind == SoakLedger::Kind::text || target->kind == SoakLedger::Kind::reply);
    // The task conversation carries texts and replies.
    const bool task = conversation == taskConversation;
    if (draw < 5 && conversation == 1 && textTarget) {
        // An edit of one of its own texts in the group.
        const std::optional<double> messageId = _messageId(device, conversation, target->text, true);
        if (!messageId) {
            return false;
        }
        const QString key = target->key;
        // The key stays at the front of the new text, so the message can still be told from the
        // others after the edit.
        const QString edited = key + QStringLiteral(" %1 edited").arg(QLatin1String(conversationNames[conversation]));
        if (!_ok(actor.host->invoke(page(id, QStringLiteral("messageActionMenu")), QStringLiteral("choose"), {*messageId, editAction}),
                 QStringLiteral("an edit is chosen")) ||
            !_ok(actor.host->waitFor(page(id, QStringLiteral("composer")), QStringLiteral("editing"), true, waitMs),
                 QStringLiteral("the composer edits")) ||
            !RoadSteps::send(*actor.host, id, edited) || !RoadSteps::waitUntilComposerFree(*actor.host, id, waitMs)) {
            _figures.problems << actor.name + QStringLiteral(" could not edit ") + key;
            return false;
        }
        // An edit is not queued: with the server away it fails with a notice, and the composer keeps
        // it for the user to send again, as the user does here once a second has passed. A text
        // typed into a composer still editing would edit that message instead.
        const QDeadlineTimer retrying(waitMs);
        for (;;) {
            const HostAnswer editing = actor.host->get(page(id, QStringLiteral("composer")), QStringLiteral("editing"));
            if (!_ok(editing, QStringLiteral("the composer answers"))) {
                return false;
            }
            // No longer editing means the edit was taken. Until then it is sent again each second,
            // for up to waitMs.
            if (!editing.value.toBool()) {
                break;
            }
            if (retrying.hasExpired()) {
                _figures.problems << actor.name + QStringLiteral(" could not edit ") + key + QStringLiteral(" again");
                return false;
            }
            _trace(actor.name + QStringLiteral(" sends a refused edit of ") + key + QStringLiteral(" again"));
            spin(1000);
            if (!_ok(actor.host->invoke(page(id, QStringLiteral("composer")), QStringLiteral("send")),
                     QStringLiteral("an edit is sent again")) ||
                !RoadSteps::waitUntilComposerFree(*actor.host, id, waitMs)) {
                return false;
            }
        }
        // Entered only now that the edit went through, together with the devices that are away at
        // this moment and so may not have seen it arrive.
        _ledger.edit(key, edited, _away());
        _trace(actor.name + QStringLiteral(" edits ") + key);
        return true;
    }
    if (draw < 10 && target && !task) {
        // A delete for everyone of one of its own messages. Not of one it replied to: a reply
        // still in the outbox would then name a message the server no longer has, and be refused.
        if (!textTarget || _ledger.isRepliedTo(target->key)) {
            // Nothing suitable to delete is no failure: the next pass draws again.
            return true;
        }
        const std::optional<double> messageId = _messageId(device, conversation, target->text, true);
        if (!messageId) {
            return false;
        }
        const QString key = target->key;
        // A delete is not queued either: with the server away it fails with a notice and the
        // message stays, so the user deletes it again once a second has passed.
        const QDeadlineTimer retrying(waitMs);
        for (;;) {
            if (!_ok(actor.host->invoke(page(id, QStringLiteral("messageActionMenu")), QStringLiteral("deleteMessage"),
                                        {*messageId, deleteForEveryone}),
                     actor.name + QStringLiteral(" deletes ") + key)) {
                return false;
            }
            // Here the wait is for the row to be gone. Its one second is also the pause between
            // two tries, so the loop needs no spin.
            if (actor.host->waitForRow(history(id), {{QStringLiteral("bubble.text"), target->text}}, {}, true, 1000).ok) {
                break;
            }
            if (retrying.hasExpired()) {
                _figures.problems << actor.name + QStringLiteral(" could not delete ") + key;
                return false;
            }
            _trace(actor.name + QStringLiteral(" deletes ") + key + QStringLiteral(" again"));
        }
        _ledger.remove(key, _away());
        _trace(actor.name + QStringLiteral(" deletes ") + key);
        return true;
    }
    if (draw < 15 && !task) {
        // A reaction to the other account's latest message here, once this device shows it.
        const int other = device == 2 ? std::uniform_int_distribution<int>(0, 1)(_random) : 2;
        const QList<const SoakLedger::Entry *> theirs = _ledger.recentOf(other, conversation, 1);
        // Nothing to react to yet, or a latest message without a text to find it by. Both leave
        // this act empty.
        if (theirs.isEmpty() || (theirs.first()->kind != SoakLedger::Kind::text && theirs.first()->kind != SoakLedger::Kind::reply)) {
            return true;
        }
        // The message came from the other account, so it has no outbox row here and need not be
        // checked for pending or failed.
        const std::optional<double> messageId = _messageId(device, conversation, theirs.first()->text, false);
        if (!messageId) {
            return false;
        }
        // A reaction is not entered in the ledger. What counts here is that the menu takes it amid
        // the other traffic.
        return _ok(actor.host->invoke(page(id, QStringLiteral("messageActionMenu")), QStringLiteral("react"),
                                      {*messageId, QStringLiteral("👍")}),
                   actor.name + QStringLiteral(" reacts"));
    }
    sentMessage = true;
    // The reply is to one of the device's own messages, and it must be confirmed, so that the
    // reply names the stored message and not an outbox row.
    if (draw < 23 && textTarget) {
        const std::optional<double> messageId = _messageId(device, conversation, target->text, true);
        if (!messageId) {
            return false;
        }
        _trace(actor.name + QStringLiteral(" replies to ") + target->key);
        // The banner must show before the text is typed, or the text could go out as a plain
        // message while the ledger lists a reply.
        if (!_ok(actor.host->invoke(page(id, QStringLiteral("messageActionMenu")), QStringLiteral("choose"), {*messageId, replyAction}),
                 QStringLiteral("a reply is chosen")) ||
            !_ok(actor.host->waitFor(page(id, QStringLiteral("composer")), QStringLiteral("bannerShown"), true, waitMs),
                 QStringLiteral("the composer replies"))) {
            return false;
        }
        // The new text names its own key first and then the one replied to, so both can be read
        // from it.
        const QString key = _ledger.nextKey(device);
        return _send(device, conversation, SoakLedger::Kind::reply, key,
                     key + QStringLiteral(" %1 re %2").arg(QLatin1String(conversationNames[conversation]), target->key));
    }
    if (draw < 26 && !task) {
        return _sendAttachment(device, conversation);
    }
    const QString key = _ledger.nextKey(device);
    return _send(device, conversation, SoakLedger::Kind::text, key,
                 key + QLatin1Char(' ') + QLatin1String(conversationNames[conversation]));
}

// Sends a text and enters it in the ledger once the composer has taken it. From then on it is owed
// to the devices even if it is still in the outbox, which is what a kill puts to the test.
bool SoakDriver::_send(int device, int conversation, SoakLedger::Kind kind, const QString &key, const QString &text)
{
    if (!RoadSteps::send(*_devices[device].host, _conversations[conversation], text)) {
        _figures.problems << _devices[device].name + QStringLiteral(" could not send ") + key;
        return false;
    }
    _ledger.add({key, device, conversation, kind, text, false, {}});
    _trace(_devices[device].name + QStringLiteral(" sends ") + text);
    return true;
}

// Drops a small picture or a text file, one as likely as the other, on the composer. As with a
// text, the ledger gets its entry only after the program took the drop.
bool SoakDriver::_sendAttachment(int device, int conversation)
{
    const QString key = _ledger.nextKey(device);
    const bool image = std::uniform_int_distribution<int>(0, 1)(_random) == 0;
    // The key is part of the file name, which _stored reads back from the media entries, so a
    // received file can be matched with what was sent.
    const QString path = _files.filePath(QString(key).replace(QLatin1Char('#'), QLatin1Char('-')) +
                                         (image ? QStringLiteral(".png") : QStringLiteral(".txt")));
    if (image) {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(int(_random() % 360), 200, 200));
        picture.save(path);
    } else {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write((key + QStringLiteral(" notes\n")).toUtf8());
        }
    }
    // A drop while the composer sends is not taken, as the attach button is disabled meanwhile.
    if (!RoadSteps::waitUntilComposerFree(*_devices[device].host, _conversations[conversation], waitMs)) {
        _figures.problems << _devices[device].name + QStringLiteral(" could not drop ") + key;
        return false;
    }
    // A picture's file name does not travel with it: the text typed beside it becomes its caption.
    if (image && !_ok(_devices[device].host->invoke(page(_conversations[conversation], QStringLiteral("composer")),
                                                    QStringLiteral("edited"), {key + QStringLiteral(" picture")}),
                      _devices[device].name + QStringLiteral(" captions ") + key)) {
        return false;
    }
    // The command takes one argument that is itself a list of paths: the outer array holds the
    // arguments, the inner one the paths. Without the QJsonValue around it, the inner array could
    // be taken as a copy of the outer one, leaving a bare path as the argument.
    if (!_ok(_devices[device].host->invoke(page(_conversations[conversation], QStringLiteral("composer")), QStringLiteral("drop"),
                                           QJsonArray{QJsonValue(QJsonArray{path})}),
             _devices[device].name + QStringLiteral(" drops ") + key)) {
        return false;
    }
    _ledger.add({key, device, conversation, image ? SoakLedger::Kind::image : SoakLedger::Kind::file, QString(), false, {}});
    _trace(_devices[device].name + QStringLiteral(" drops ") + key + QStringLiteral(" in ") + QLatin1String(conversationNames[conversation]));
    return true;
}

// Waits until the device shows the text and returns that row's message id, as the double that JSON
// carries, ready to be passed back to the menu. The texts begin with their key, so a text finds
// one message. With ownConfirmed the row must also have left the outbox, since its id there is not
// the stored message's.
std::optional<double> SoakDriver::_messageId(int device, int conversation, const QString &text, bool ownConfirmed)
{
    QJsonObject where{{QStringLiteral("bubble.text"), text}};
    if (ownConfirmed) {
        // An outbox row whose last attempt failed is neither pending nor the stored message yet.
        where.insert(QStringLiteral("bubble.isPending"), false);
        where.insert(QStringLiteral("bubble.isFailed"), false);
    }
    const HostAnswer found =
        _devices[device].host->waitForRow(history(_conversations[conversation]), where, {QStringLiteral("messageId")}, false, waitMs);
    if (!_ok(found, _devices[device].name + QStringLiteral(" shows \"") + text + QLatin1Char('"'))) {
        // A send the program refused gives the text back to the composer, with a notice.
        const HostAnswer typed = _devices[device].host->get(page(_conversations[conversation], QStringLiteral("composer")),
                                                            QStringLiteral("text"));
        if (typed.ok && !typed.value.toString().isEmpty()) {
            _figures.problems << QStringLiteral("%1's composer holds \"%2\"").arg(_devices[device].name, typed.value.toString());
        }
        return std::nullopt;
    }
    return rowOf(found).value(QStringLiteral("messageId")).toDouble();
}

// The later time wins, so a short fault does not end a longer one early. A device marked until
// 600000 stays so when a dropped connection would give 119000.
void SoakDriver::_markAway(int device, qint64 untilMs)
{
    _devices[device].awayUntilMs = std::max(_devices[device].awayUntilMs, untilMs);
    _devices[device].reconnecting = true;
}

// A device is away until its time has passed and, after that, until it is seen connected. A stall
// of 3 s at 100 s thus lasts until 118 s at least. The call also updates: once a device is found
// connected, reconnecting is cleared and it is not asked again until the next fault.
QSet<int> SoakDriver::_away()
{
    QSet<int> away;
    for (int i = 0; i < int(_devices.size()); ++i) {
        Device &device = _devices[i];
        if (device.awayUntilMs > _clock.elapsed()) {
            away.insert(i);
        } else if (device.reconnecting) {
            device.reconnecting = !_connected(device);
            if (device.reconnecting) {
                away.insert(i);
            } else {
                _trace(device.name + QStringLiteral(" is connected again"));
            }
        }
    }
    return away;
}

// Asks the private conversation's page, which is open on each device once the set-up is done. A
// failed read is also noted as a problem, so the run ends at the next look.
bool SoakDriver::_connected(const Device &device)
{
    const HostAnswer state = device.host->get(page(_conversations[0]), QStringLiteral("connectionState"));
    // A state that cannot be read must not excuse what the device missed.
    if (!_ok(state, device.name + QStringLiteral("'s connection state"))) {
        return true;
    }
    return state.value == QJsonValue(QStringLiteral("Connected"));
}

void SoakDriver::_fault(Fault fault)
{
    ++_figures.faults;
    const qint64 now = _clock.elapsed();
    // Drawn for each fault, though a kill and a quit do not use it.
    const int forMs = std::uniform_int_distribution<int>(1000, 4000)(_random);
    std::printf("soak: fault %d at %.1f s after %d messages: %s\n", _figures.faults, double(now) / 1000.0, _ledger.size(),
                faultName(int(fault)));
    std::fflush(stdout);
    switch (fault) {
    case Fault::serverRestart:
        _server.goDown();
        for (int i = 0; i < int(_devices.size()); ++i) {
            _markAway(i, now + forMs + awayGraceMs);
        }
        // The server comes back from a timer, so the traffic goes on while it is down and messages
        // pile up in the outboxes. With the server as its context, the timer is dropped if the
        // server is gone before it fires.
        QTimer::singleShot(forMs, &_server, [this] {
            if (!_server.comeBack()) {
                _figures.problems << QStringLiteral("the server could not listen again: ") + _server.errorString();
            }
        });
        break;
    case Fault::dropAll:
    case Fault::stall:
        for (int i = 0; i < int(_devices.size()); ++i) {
            if (fault == Fault::dropAll) {
                _devices[i].proxy->dropAll();
            } else {
                _devices[i].proxy->stall(std::chrono::milliseconds(forMs));
            }
            _markAway(i, now + forMs + awayGraceMs);
        }
        break;
    case Fault::cutMidFrame: {
        const int device = std::uniform_int_distribution<int>(0, 2)(_random);
        // The cut waits for the next data in the drawn direction. The device counts as away from
        // now on, since it cannot be told when that will be.
        _devices[device].proxy->cutNext(_random() % 2 ? FaultProxy::Direction::toProgram : FaultProxy::Direction::toServer);
        _markAway(device, now + forMs + awayGraceMs);
        break;
    }
    case Fault::killProgram:
        // The result can be dropped, here and for the quit: each way of failing has noted a
        // problem, which _traffic looks at right after.
        _killWithOutbox(std::uniform_int_distribution<int>(0, 2)(_random));
        break;
    case Fault::quitProgram:
        _quitWhileOthersWrite(std::uniform_int_distribution<int>(0, 2)(_random));
        break;
    }
}

// Kills a program while its outbox holds messages, then starts it again: what was queued must
// survive in the database and go out later, once.
bool SoakDriver::_killWithOutbox(int victim)
{
    Device &device = _devices[victim];
    const qint64 longStallMs = 600000;
    // An attachment still under way would hold its composer until the stalled connection times out.
    for (const QJsonValue &conversation : _conversations) {
        if (!RoadSteps::waitUntilComposerFree(*device.host, conversation, waitMs)) {
            _figures.problems << device.name + QStringLiteral("'s composer stays busy");
            return false;
        }
    }
    // Its connection carries nothing, so what it sends now waits in its outbox.
    device.proxy->stall(std::chrono::milliseconds(longStallMs));
    // The mark lasts as long as the stall. _startAgain replaces it with a much nearer time once
    // the program is back.
    _markAway(victim, _clock.elapsed() + longStallMs);
    for (int i = 0; i < 3; ++i) {
        const QString key = _ledger.nextKey(victim);
        const int conversation = i % conversationCount;
        if (!_send(victim, conversation, SoakLedger::Kind::text, key,
                   key + QLatin1Char(' ') + QLatin1String(conversationNames[conversation]))) {
            return false;
        }
    }
    const QDeadlineTimer deadline(30000);
    int waiting = 0;
    // The composer empties before the rows are surely in the database, so they are waited for
    // there. A failed read gives -1, which is below 3 and leads to another try. Fewer than 3 after
    // 30 seconds is only printed.
    while ((waiting = _outboxCount(device)) < 3 && !deadline.hasExpired()) {
        spin(100);
    }
    std::printf("soak: %s killed with %d messages in its outbox\n", qPrintable(device.name), waiting);
    // The kill must come before the stall is lifted, or the outbox could empty itself first. The
    // stall of 1 ms then takes the place of the long one, so that the program started next gets
    // through.
    device.host->kill();
    device.proxy->stall(std::chrono::milliseconds(1));
    return _startAgain(victim);
}

// Ends a program the regular way, lets the other two write to all conversations and starts it
// again, so that it has to fetch a long stretch it was not there for. Its composers are emptied
// first, so nothing of its own is cut off by the quit.
bool SoakDriver::_quitWhileOthersWrite(int victim)
{
    Device &device = _devices[victim];
    for (int conversation = 0; conversation < conversationCount; ++conversation) {
        if (!RoadSteps::waitUntilComposerFree(*device.host, _conversations[conversation], waitMs)) {
            _figures.problems << device.name + QStringLiteral("'s composer stays busy");
            return false;
        }
    }
    const int code = device.host->quit();
    std::printf("soak: %s quit with %d\n", qPrintable(device.name), code);
    if (code != 0) {
        _figures.problems << QStringLiteral("%1 ended with %2 when it was quit (3: a QML warning)").arg(device.name).arg(code);
        return false;
    }
    // It cannot be known how long the writing takes, so the device is away without limit until
    // _startAgain sets a real time.
    _markAway(victim, std::numeric_limits<qint64>::max());
    for (int i = 0; i < writtenWhileQuit; ++i) {
        // One of the other two: for victim 1 the sum is 2 or 3, which gives device 2 or 0.
        const int writer = (victim + 1 + std::uniform_int_distribution<int>(0, 1)(_random)) % 3;
        const int conversation = std::uniform_int_distribution<int>(0, conversationCount - 1)(_random);
        const QString key = _ledger.nextKey(writer);
        if (!_send(writer, conversation, SoakLedger::Kind::text, key,
                   key + QLatin1Char(' ') + QLatin1String(conversationNames[conversation]))) {
            return false;
        }
    }
    return _startAgain(victim);
}

// Brings a killed or quit program back to where _act can use it. The catching up is checked before
// the pages are opened, because an open page fetches messages itself and would hide a gap the sync
// had left.
bool SoakDriver::_startAgain(int victim)
{
    Device &device = _devices[victim];
    if (!_start(device) ||
        !_ok(device.host->waitFor({QStringLiteral("appShell")}, QStringLiteral("view"), QStringLiteral("Home"), waitMs),
             device.name + QStringLiteral(" signs in again")) ||
        !_caughtUpUnopened(victim) || !_openConversations(device)) {
        return false;
    }
    // Set directly and not through _markAway, which would keep the far later time of the kill or
    // the quit. The reconnecting flag is still set from then, so the device must also be seen
    // connected.
    device.awayUntilMs = _clock.elapsed() + awayGraceMs;
    // It is a new process: its memory is measured afresh from the next round on.
    device.baselineKib = 0;
    return true;
}

// Compares the device's database with the server's log again and again until nothing is lacking.
// Both are read afresh on each pass, so messages that arrive at the server meanwhile are expected
// as well.
bool SoakDriver::_caughtUpUnopened(int device)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        qsizetype lacking = 0;
        QStringList where;
        // Not the task conversation: the sync reads no task's messages (tasks come with a list of
        // their own), its page does once it is open, and the end check counts it like any other.
        for (int conversation = 0; conversation < conversationCount; ++conversation) {
            if (conversation == taskConversation) {
                continue;
            }
            const QList<qint64> missing = _missing(device, conversation, _stored(_devices[device], conversation));
            lacking += missing.size();
            if (!missing.isEmpty()) {
                where << QStringLiteral("%1: seq %2").arg(QLatin1String(conversationNames[conversation]), seqList(missing));
            }
        }
        if (lacking == 0) {
            std::printf("soak: %s holds all the server holds for it outside tasks at %.1f s, no conversation opened\n",
                        qPrintable(_devices[device].name), double(_clock.elapsed()) / 1000.0);
            return true;
        }
        // Tested after the comparison, so the last pass still counts, and the problem can name the
        // very messages that pass found lacking.
        if (deadline.hasExpired()) {
            _figures.problems << QStringLiteral("%1 lacks %2 messages the server holds after its restart, no conversation opened (%3)")
                                     .arg(_devices[device].name)
                                     .arg(lacking)
                                     .arg(where.join(QStringLiteral("; ")));
            return false;
        }
        spin(250);
    }
}

// Gives the sequence numbers of the messages the server would show this device's account and that
// are not among the rows. It works in one direction: a row the server does not have is not
// reported here.
QList<qint64> SoakDriver::_missing(int device, int conversation, const QList<StoredRow> &rows)
{
    QSet<qint64> stored;
    for (const StoredRow &row : rows) {
        stored.insert(row.seq);
    }
    const devserver::Caller viewer{_devices[device].uin.toLongLong(), QString()};
    // No starting point and the largest possible limit make this one page the whole conversation.
    const devserver::MessageLog::Page held = _server.store().messages().page(
        qint64(_conversations[conversation].toDouble()), viewer, std::nullopt, std::numeric_limits<int>::max());
    QList<qint64> missing;
    for (const IncomingMessage &message : held.messages) {
        if (!stored.contains(message.seq)) {
            missing.append(message.seq);
        }
    }
    return missing;
}

// The baseline is taken after a first round and not at the start, so that what a program loads
// once while it warms up does not count as growth. A value of 0 stands for not measured.
void SoakDriver::_takeBaselines(bool onlyMissing)
{
    for (Device &device : _devices) {
        if (!onlyMissing || device.baselineKib == 0) {
            device.baselineKib = device.host->residentKib();
        }
    }
}

// Waits until the outboxes are empty and each conversation is complete on each device. The time
// grows with the run: 30 ms for each message, so 10000 messages get 300 s, but up to 4000 get 120
// s.
bool SoakDriver::_settle()
{
    // Every device sends what it holds and takes in what it missed.
    const QDeadlineTimer deadline(std::max<qint64>(120000, qint64(_plan.messages) * 30));
    const QStringList uins{_devices[0].uin, _devices[1].uin, _devices[2].uin};
    while (!deadline.hasExpired()) {
        bool settled = true;
        // The first device or conversation that is not ready ends the pass, which saves reading
        // the remaining databases each second.
        for (int i = 0; i < int(_devices.size()) && settled; ++i) {
            // An unreadable database gives -1 and so counts as not settled.
            settled = _outboxCount(_devices[i]) == 0;
            for (int conversation = 0; conversation < conversationCount && settled; ++conversation) {
                const QList<StoredRow> rows = _stored(_devices[i], conversation);
                // Two measures are needed: the ledger knows what was sent, even if it never
                // reached the server, and the server's log knows what it holds for this device.
                settled = _ledger.settled(i, conversation, rows, uins) && _missing(i, conversation, rows).isEmpty();
            }
        }
        if (settled) {
            std::printf("soak: every device synced at %.1f s\n", double(_clock.elapsed()) / 1000.0);
            return true;
        }
        spin(1000);
    }
    std::printf("soak: not every device synced in time\n");
    return false;
}

// Memory is read first, while the programs still run. Then all are quit, which completes their
// output and leaves the databases unchanged for the rest of the check. Problems are gathered and
// not stopped at, so one run reports all it finds.
void SoakDriver::_check()
{
    for (Device &device : _devices) {
        const qint64 now = device.host->residentKib();
        std::printf("soak: %s resident %lld KiB, %lld KiB after its first round\n", qPrintable(device.name), now, device.baselineKib);
        // More than a fifth of growth is a problem: from 200000 KiB, anything above 240000. A
        // program started again after the last round has no baseline and is not judged.
        if (device.baselineKib > 0 && now > device.baselineKib * 12 / 10 && !memoryIsInflated) {
            _figures.problems << QStringLiteral("%1 grew from %2 KiB to %3 KiB").arg(device.name).arg(device.baselineKib).arg(now);
        }
    }
    for (Device &device : _devices) {
        const int code = device.host->quit();
        if (code != 0) {
            _figures.problems << QStringLiteral("%1 ended with %2 (3: a QML warning)").arg(device.name).arg(code);
        }
    }
    const QStringList uins{_devices[0].uin, _devices[1].uin, _devices[2].uin};
    for (int i = 0; i < int(_devices.size()); ++i) {
        Device &device = _devices[i];
        const QString output = device.host->output();
        // One line may name a failure in several words: it counts once.
        static const QRegularExpression unreadableLine(
            QStringLiteral("decrypt failed|Message authentication failed|without ciphertext"));
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            // Counted line by line, whereas the failures below are looked for in the output as a
            // whole and reported once each for a device.
            if (line.contains(unreadableLine)) {
                ++_figures.unreadable;
                _figures.problems << device.name + QStringLiteral(" logged: ") + line.left(300);
            }
        }
        for (const QString &failure : {QStringLiteral("a QML warning ends the run"), QStringLiteral("uncaughtAsyncError"),
                                       QStringLiteral("crashReporting"), QStringLiteral("ERROR: AddressSanitizer"),
                                       QStringLiteral("runtime error:")}) {
            if (output.contains(failure)) {
                _figures.problems << QStringLiteral("%1 logged \"%2\"").arg(device.name, failure);
            }
        }
        // The search starts at the folder above the profile, as the reports need not lie inside
        // it. Other JSON files are there too, so the path decides.
        QDirIterator reports(QFileInfo(device.host->profileRoot()).path(), {QStringLiteral("*.json")}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (reports.hasNext()) {
            const QString report = reports.next();
            if (report.contains(QStringLiteral("crash_reports"))) {
                _figures.problems << device.name + QStringLiteral(" wrote a crash report: ") + report;
            }
        }
        // -1 also counts as true, so a database that cannot be read is reported here and does not
        // pass for an empty outbox.
        if (const int waiting = _outboxCount(device)) {
            _figures.problems << QStringLiteral("%1 still has %2 messages in its outbox").arg(device.name).arg(waiting);
        }
        for (int conversation = 0; conversation < conversationCount; ++conversation) {
            const QList<StoredRow> rows = _stored(device, conversation);
            // The ledger judges the rows against what was sent and adds its findings to the
            // figures. The comparison with the server after it catches what the server has but the
            // device did not store.
            _ledger.check(i, conversation, rows, uins, _figures);
            const QList<qint64> missing = _missing(i, conversation, rows);
            _figures.missing += int(missing.size());
            if (!missing.isEmpty()) {
                _figures.problems << QStringLiteral("%1, conversation %2: %3 messages the server holds are not stored (seq %4)")
                                         .arg(device.name)
                                         .arg(conversation)
                                         .arg(missing.size())
                                         .arg(seqList(missing));
            }
        }
    }
}

// Searches for the file because its place below the profile's parent folder is the program's
// choice. The path is kept once found, also across restarts; until the program has created the
// file, the result is empty and the next call searches again.
QString SoakDriver::_databaseOf(Device &device)
{
    if (device.database.isEmpty()) {
        QDirIterator found(QFileInfo(device.host->profileRoot()).path(), {QStringLiteral("talvo.db")}, QDir::Files,
                           QDirIterator::Subdirectories);
        if (found.hasNext()) {
            device.database = found.next();
        }
    }
    return device.database;
}

// Reads a conversation's messages in sequence order straight from the program's database, whether
// it runs or not. No database or a failed read gives an empty list, so the messages appear as
// missing: _settle and _caughtUpUnopened then try again, while _check reports them.
QList<StoredRow> SoakDriver::_stored(Device &device, int conversation)
{
    QList<StoredRow> rows;
    const QString path = _databaseOf(device);
    if (path.isEmpty()) {
        return rows;
    }
    try {
        RawSqlite db(path);
        sqlite3_busy_timeout(db.handle(), 5000);
        // The left join keeps messages without a media entry, and coalesce turns their missing
        // values into empty strings. The order of the columns must match that of StoredRow's
        // fields, which are filled by position below.
        const QList<QVariantList> found = db.rows(
            QStringLiteral("SELECT m.seq, m.sender_uin, m.content_type, coalesce(m.text_content, ''), coalesce(m.media_ref, ''), "
                           "coalesce(e.file_name, ''), m.reply_to IS NOT NULL FROM messages m "
                           "LEFT JOIN media_entries e ON e.media_ref = m.media_ref WHERE m.conversation_id = ?1 ORDER BY m.seq"),
            {_conversations[conversation].toVariant()});
        for (const QVariantList &row : found) {
            rows.append({row.at(0).toLongLong(), row.at(1).toString(), row.at(2).toInt(), row.at(3).toString(), row.at(4).toString(),
                         row.at(5).toString(), row.at(6).toBool()});
        }
    } catch (const std::runtime_error &error) {
        qWarning() << device.name << "database:" << error.what();
    }
    return rows;
}

// Counts what the program has still to send. Without a database there is nothing queued, which
// gives 0; a failed read gives -1, so that callers waiting for 0 or for 3 do not take it for an
// answer.
int SoakDriver::_outboxCount(Device &device)
{
    const QString path = _databaseOf(device);
    if (path.isEmpty()) {
        return 0;
    }
    try {
        RawSqlite db(path);
        sqlite3_busy_timeout(db.handle(), 5000);
        return db.value(QStringLiteral("SELECT count(*) FROM outbox_messages")).toInt();
    } catch (const std::runtime_error &error) {
        qWarning() << device.name << "database:" << error.what();
        return -1;
    }
}
