#pragma once

#include "account/AuthService.h"
#include "chat/ChatService.h"
#include "chat/HistoryGapFill.h"
#include "db/LocalDatabase.h"
#include "db/MessageStore.h"
#include "support/FakeChatEngines.h"
#include "support/RecordingSeams.h"

#include <QList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// A device of the test network that runs a chat service: its own database and profile roots, fake
// engines (unless given a factory of real ones), recording stand-ins for the later components, and
// the shell's three callbacks, which record what the service told the shell (the shell's own saving
// and disposing are the test's).
class ChatTestDevice
{
public:
    struct Options
    {
        // Fake engines when none.
        std::shared_ptr<const ChatEngineFactory> engines;
        // The folder of an earlier device's profile, to start again on what it left; a new one
        // when none.
        std::shared_ptr<QTemporaryDir> dir;
        int gapFillPagesPerRound = HistoryGapFill::defaultPagesPerRound;
        // The delivery of media rows, in place of the service's own.
        std::shared_ptr<OutboxMediaDelivery> mediaDelivery;
    };

    ChatTestDevice(AuthenticatedClientSession signedIn, const AuthService &auth,
                   std::shared_ptr<const ChatEngineFactory> engines = nullptr);
    ChatTestDevice(AuthenticatedClientSession signedIn, const AuthService &auth, Options options);
    ~ChatTestDevice();
    ChatTestDevice(const ChatTestDevice &) = delete;
    ChatTestDevice &operator=(const ChatTestDevice &) = delete;

    ChatService &chat() { return *_chat; }
    MessageStore &store() { return *_store; }
    LocalDatabase &database() { return _database; }
    // The fake engines (when the device was built with them).
    const FakeChatEngineFactory &engines() const { return *_fakeEngines; }
    const RecordingSeams &seams() const { return _seams; }
    QString dataRoot() const { return _dir->filePath(QStringLiteral("data")); }
    QString tempRoot() const { return _dir->filePath(QStringLiteral("temp")); }
    // The profile's folder, for a device started again on it.
    const std::shared_ptr<QTemporaryDir> &dir() const { return _dir; }
    // The profile's folder as a killed program would leave it now: a copy of its files (the
    // database's journal with it), while this device goes on.
    std::shared_ptr<QTemporaryDir> copyOfFiles() const;
    const QString &uin() const { return _initialSession.uin; }
    const QString &deviceId() const { return _initialSession.deviceId; }

    // Blocking: initialize() and dispose().
    void initialize();
    void dispose();
    // Only attaches the first connection, as initialize() does, without starting the sync: for
    // tests of the queue and the connection alone.
    void attachOnly();
    // Makes the device's identity and publishes its prekeys, as an earlier run of the program would
    // have: before initialize() on the first connection, afterwards through the request queue.
    void publishKeys();
    // Waits (on the event loop) until no background bootstrap round runs; false on time-out.
    bool waitForSync();

    // The display wake lock the service switches.
    const std::shared_ptr<RecordingWakeLock> wakeLock = std::make_shared<RecordingWakeLock>();

    // What the shell heard.
    QList<AccountSession> sessionUpdates;
    QList<std::optional<TalvoProtocolException>> invalidations;
    int connects = 0;
    // Awaited by the session-invalidated callback before it returns (the shell disposes from there).
    std::function<QCoro::Task<>()> onInvalidated;
    // When set, the shell fails to save the next login with this error.
    std::exception_ptr failNextSessionUpdate;

private:
    static QCoro::Task<> _recordUpdate(ChatTestDevice *device, AccountSession session);
    static QCoro::Task<> _recordInvalidation(ChatTestDevice *device, std::optional<TalvoProtocolException> error);

    std::shared_ptr<QTemporaryDir> _dir;
    LocalDatabase _database{0};
    std::shared_ptr<MessageStore> _store;
    std::shared_ptr<FakeChatEngineFactory> _fakeEngines;
    RecordingSeams _seams;
    AccountSession _initialSession;
    std::unique_ptr<ChatService> _chat;
};
