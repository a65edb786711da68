/*
 * Builds a chat service over a temporary profile folder and runs its coroutines to completion from
 * blocking test code. The constructor opens the database, gathers the dependencies and creates the
 * service, whose callbacks record into the device's public members or go on to the auth service.
 * publishKeys() picks its route by whether the first connection is still waiting in the core or
 * has been attached.
 */
#include "support/ChatTestDevice.h"

#include "chat/ChatCore.h"
#include "e2e/TalvoE2eServerPort.h"
#include "support/TestAsync.h"

#include <QTest>

#include <QDir>
#include <QFile>

ChatTestDevice::ChatTestDevice(AuthenticatedClientSession signedIn, const AuthService &auth,
                               std::shared_ptr<const ChatEngineFactory> engines)
    : ChatTestDevice(std::move(signedIn), auth, Options{.engines = std::move(engines)})
{}

ChatTestDevice::ChatTestDevice(AuthenticatedClientSession signedIn, const AuthService &auth, Options options)
    : _dir(options.dir ? options.dir : std::make_shared<QTemporaryDir>()),
      _store(std::make_shared<MessageStore>(_database)), _initialSession(signedIn.session)
{
    // The store already refers to the database, which must be open before the service gets the
    // store.
    TestAsync::run(_database.open(QStringLiteral("key"), dataRoot()));
    ChatDependencies dependencies;
    dependencies.gapFillPagesPerRound = options.gapFillPagesPerRound;
    if (options.engines) {
        dependencies.engines = std::move(options.engines);
    } else {
        _fakeEngines = std::make_shared<FakeChatEngineFactory>();
        dependencies.engines = _fakeEngines;
    }
    dependencies.roots = ProfileRoots(dataRoot(), tempRoot());
    dependencies.seams = _seams.seams();
    // Set after the line above, which replaces the whole seams value and would wipe it out.
    dependencies.seams.mediaDelivery = options.mediaDelivery;
    dependencies.wakeLock = wakeLock;
    _chat = std::make_unique<ChatService>(
        signedIn.initialClient,
        [this](std::optional<TalvoProtocolException> error) { return _recordInvalidation(this, std::move(error)); },
        [this](AccountSession session) { return _recordUpdate(this, std::move(session)); },
        [this, &auth](AccountSession session, AuthService::SessionRefreshed refreshed) {
            // Counts attempts, failed ones too. The first connection is not among them, as it
            // comes in with signedIn. auth is held by reference and must outlive the device.
            ++connects;
            return auth.connectAuthenticated(std::move(session), std::move(refreshed));
        },
        signedIn.session, _store, dependencies);
    // These objects come from the service's core, so they can be handed over only now.
    _seams.outbox->outbox = _chat->core().outbox;
    _seams.rooms->registry = _chat->core().groupVoiceRooms;
}

ChatTestDevice::~ChatTestDevice()
{
    // The service is disposed and destroyed while the database is still open, since it holds the
    // store built on it.
    dispose();
    _chat.reset();
    TestAsync::run(_database.close());
}

// Static, with the device as a parameter: parameters are copied into the coroutine's frame, while
// a lambda coroutine's captures die with the lambda.
QCoro::Task<> ChatTestDevice::_recordUpdate(ChatTestDevice *device, AccountSession session)
{
    // The exchange clears the error, so one update fails and the next is recorded again. The
    // failed session is not added to the list.
    if (const std::exception_ptr failure = std::exchange(device->failNextSessionUpdate, nullptr)) {
        std::rethrow_exception(failure);
    }
    device->sessionUpdates.append(std::move(session));
    co_return;
}

QCoro::Task<> ChatTestDevice::_recordInvalidation(ChatTestDevice *device, std::optional<TalvoProtocolException> error)
{
    device->invalidations.append(std::move(error));
    // A local copy keeps the hook alive across the await, even if the test replaces onInvalidated
    // meanwhile.
    if (const std::function<QCoro::Task<>()> hook = device->onInvalidated) {
        co_await hook();
    }
}

std::shared_ptr<QTemporaryDir> ChatTestDevice::copyOfFiles() const
{
    auto copy = std::make_shared<QTemporaryDir>();
    const QDir from(dataRoot());
    // QFile::copy creates no folders. The name matches dataRoot(), so the copy can serve as
    // Options::dir.
    QDir(copy->path()).mkpath(QStringLiteral("data"));
    for (const QString &name : from.entryList(QDir::Files)) {
        QFile::copy(from.filePath(name), QDir(copy->filePath(QStringLiteral("data"))).filePath(name));
    }
    return copy;
}

void ChatTestDevice::initialize()
{
    TestAsync::run(_chat->initialize());
}

void ChatTestDevice::attachOnly()
{
    ChatCore &core = _chat->core();
    core.supervisor->attach(std::exchange(core.initialClient, nullptr));
}

namespace {

QCoro::Task<> bootstrapOn(std::shared_ptr<ChatContext> context, std::shared_ptr<TalvoProtocolClient> client)
{
    TalvoE2eServerPort server(std::move(client));
    co_await context->e2e().ensureDeviceBootstrap(server, context->session());
}

} // namespace

void ChatTestDevice::publishKeys()
{
    ChatCore &core = _chat->core();
    if (core.initialClient) {
        TestAsync::run(bootstrapOn(core.context, core.initialClient));
        return;
    }
    // Attached already: the connection belongs to the queue.
    const RequestQueue::Action<void> bootstrap = [context = core.context](RequestQueue::ClientPtr client) {
        // Returns a coroutine with its own copy of the context, so nothing needs the lambda
        // afterwards.
        return bootstrapOn(context, std::move(client));
    };
    TestAsync::run(core.queue->run(bootstrap));
}

bool ChatTestDevice::waitForSync()
{
    // Also true at once when no round has started yet, so call it after initialize().
    return QTest::qWaitFor([this] { return !_chat->core().sync->isBootstrapRunning(); }, 60'000);
}

void ChatTestDevice::dispose()
{
    // The destructor calls this again after a test has done so, so the service must bear a
    // repeated dispose.
    TestAsync::run(_chat->dispose());
}
