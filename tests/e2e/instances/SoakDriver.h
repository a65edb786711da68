#pragma once

#include "InstanceHost.h"
#include "SoakLedger.h"
#include "SoakPlan.h"

#include "server/DevServer.h"
#include "support/FaultProxy.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <random>
#include <vector>

// "Nothing lost under faults": account A on two devices (the second one linked) and account B on
// one, each a program instance of its own reaching the development server through a FaultProxy,
// exchange messages in their private conversation, in a group of both and in a task conversation
// of the private one - texts, replies, reactions, edits in the group, deletes, now and then an
// image or a file - while the server goes down and comes back on its state, the proxies drop,
// stall and cut connections, a program is killed with messages in its outbox and started again on
// its profile, and a program is quit while the others write and started again. Every message's
// text (or file name) carries its sender device and a number, so that once traffic stops and every
// device has synced, what each device stored can be held against what was sent and against what
// the server holds.
//
// The tests' short run and the long benchmark run share it; run() blocks, the event loop turning
// in every wait, and prints its seed and each fault.
class SoakDriver
{
public:
    explicit SoakDriver(SoakPlan plan);
    ~SoakDriver();

    // The whole soak, set-up to check; figures().problems says what failed.
    SoakFigures run();

private:
    enum class Fault { serverRestart, dropAll, stall, cutMidFrame, killProgram, quitProgram };
    // The private conversation, the group and the task conversation.
    static constexpr int conversationCount = 3;
    static constexpr int taskConversation = 2;

    struct Device
    {
        QString name;
        std::unique_ptr<FaultProxy> proxy;
        std::unique_ptr<InstanceHost> host;
        QString uin;
        QString database;
        qint64 baselineKib = 0;
        // Until then (on _clock) a delete for everyone may not have reached it.
        qint64 awayUntilMs = 0;
        // A fault may have cut its connection, and a reconnect after backoff can outlast any fixed
        // grace under load: it stays away until it is seen connected again.
        bool reconnecting = false;
    };

    bool _setUp();
    bool _start(Device &device);
    bool _link(Device &newDevice, Device &signedIn);
    // Opens the conversations from `from` on, each on a page of its own.
    bool _openConversations(Device &device, int from = 0);
    // A1 turns a text of the private conversation into a task for B.
    bool _createTask();
    // The task conversation's id as the device stored it, once it has.
    // The task conversation's id once the device stored it; a problem when it never does.
    std::optional<qint64> _waitForTaskId(Device &device);
    std::optional<qint64> _storedTaskId(Device &device);
    bool _traffic();
    bool _act(int device, int conversation, bool &sentMessage);
    bool _send(int device, int conversation, SoakLedger::Kind kind, const QString &key, const QString &text);
    bool _sendAttachment(int device, int conversation);
    // The message's id on the device once it shows there (confirmed, when it is the device's own).
    std::optional<double> _messageId(int device, int conversation, const QString &text, bool ownConfirmed);
    void _fault(Fault fault);
    bool _killWithOutbox(int victim);
    bool _quitWhileOthersWrite(int victim);
    // Starts a stopped program again: it signs in, holds what the server holds before any
    // conversation is opened, then opens them all.
    bool _startAgain(int victim);
    // After a restart and before any conversation is opened: waits until the device stores all
    // the server holds for it outside the task conversation, a problem when it does not in time.
    bool _caughtUpUnopened(int device);
    // The sequence numbers the server holds in the conversation, for the device's account, that
    // the rows lack.
    QList<qint64> _missing(int device, int conversation, const QList<StoredRow> &rows);
    void _markAway(int device, qint64 untilMs);
    QSet<int> _away();
    bool _connected(const Device &device);
    void _takeBaselines(bool onlyMissing);
    bool _settle();
    void _check();
    // Prints one action when TALVO_SOAK_TRACE is set.
    void _trace(const QString &what) const;
    // Copies every profile and program output to TALVO_SOAK_KEEP, when it is set, after a failure.
    void _keepEvidence();

    QString _databaseOf(Device &device);
    QList<StoredRow> _stored(Device &device, int conversation);
    int _outboxCount(Device &device);
    bool _ok(const HostAnswer &answer, const QString &what);

    SoakPlan _plan;
    std::mt19937 _random;
    devserver::DevServer _server;
    QString _serverHost;
    std::vector<Device> _devices;
    SoakLedger _ledger;
    QJsonValue _conversations[conversationCount];
    QTemporaryDir _files;
    QElapsedTimer _clock;
    SoakFigures _figures;
};
