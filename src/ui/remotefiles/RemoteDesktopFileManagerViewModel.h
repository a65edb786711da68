#pragma once

#include "platform/Completer.h"
#include "platform/Subscription.h"
#include "remote/RdDirectoryListing.h"
#include "remote/RdFileTransferSnapshot.h"
#include "remote/RdSessionSnapshot.h"
#include "ui/remotefiles/RdConflictChoice.h"
#include "ui/remotefiles/RdFileListingModel.h"
#include "ui/remotefiles/RdTransferText.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class RdBatchTransfer;
class RdFileManagerPort;

// The state of the remote file manager dialog of one session: the local and the remote pane
// (listing, selection, error, loading), the session's file channel and access, the current
// transfer and the history, and the batch copy with its conflict questions.
//
// Everything goes through the port; each pane's listing started last wins, whatever finishes
// first. After close() (the dialog went) deliveries and late listings change nothing; a running
// batch goes on without the dialog until a file needs a conflict answer. Event loop thread only.
class RemoteDesktopFileManagerViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The session's engine (a RemoteDesktopService); setting it shows the dialog's content.
    Q_PROPERTY(QObject *engine READ engine WRITE setEngine NOTIFY engineChanged)
    // The texts of the dialog in the active language, by name.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(RdFileListingModel *localModel READ localModel CONSTANT)
    Q_PROPERTY(RdFileListingModel *remoteModel READ remoteModel CONSTANT)

    // Header chips: shown with a session; the access chip's tone is "secondary", "neutral", "error" or "primary".
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(bool channelReady READ channelReady NOTIFY changed)
    Q_PROPERTY(QString channelChipText READ channelChipText NOTIFY changed)
    Q_PROPERTY(QString accessChipText READ accessChipText NOTIFY changed)
    Q_PROPERTY(QString accessChipTone READ accessChipTone NOTIFY changed)

    // Each pane: the line under its title, whether "Up" works, the spinner, the error text, the
    // text shown instead of rows (empty while there are rows), the selection's size.
    Q_PROPERTY(QString localLocation READ localLocation NOTIFY changed)
    Q_PROPERTY(QString remoteLocation READ remoteLocation NOTIFY changed)
    // The same, to be shown: a long path breaks onto its next line between folders, not inside a
    // folder's name.
    Q_PROPERTY(QString localLocationText READ localLocationText NOTIFY changed)
    Q_PROPERTY(QString remoteLocationText READ remoteLocationText NOTIFY changed)
    Q_PROPERTY(bool localCanGoUp READ localCanGoUp NOTIFY changed)
    Q_PROPERTY(bool remoteCanGoUp READ remoteCanGoUp NOTIFY changed)
    Q_PROPERTY(bool localLoading READ localLoading NOTIFY changed)
    Q_PROPERTY(bool remoteLoading READ remoteLoading NOTIFY changed)
    Q_PROPERTY(QString localError READ localError NOTIFY changed)
    Q_PROPERTY(QString remoteError READ remoteError NOTIFY changed)
    Q_PROPERTY(QString localEmptyText READ localEmptyText NOTIFY changed)
    Q_PROPERTY(QString remoteEmptyText READ remoteEmptyText NOTIFY changed)
    Q_PROPERTY(int localSelectionCount READ localSelectionCount NOTIFY changed)
    Q_PROPERTY(int remoteSelectionCount READ remoteSelectionCount NOTIFY changed)
    Q_PROPERTY(QString localSelectionText READ localSelectionText NOTIFY changed)
    Q_PROPERTY(QString remoteSelectionText READ remoteSelectionText NOTIFY changed)
    // The remote pane's status while it has no listing (empty when none), with a spinner.
    Q_PROPERTY(QString remoteStatusText READ remoteStatusText NOTIFY changed)
    Q_PROPERTY(bool remoteShowsStatus READ remoteShowsStatus NOTIFY changed)
    // The remote pane takes dropped files (full access) and is being dragged over.
    Q_PROPERTY(bool acceptsDrops READ acceptsDrops NOTIFY changed)
    Q_PROPERTY(bool dropHighlight READ dropHighlight WRITE setDropHighlight NOTIFY changed)

    // The action column.
    Q_PROPERTY(bool canSendToRemote READ canSendToRemote NOTIFY changed)
    Q_PROPERTY(bool canCopyToLocal READ canCopyToLocal NOTIFY changed)
    Q_PROPERTY(bool showsReadOnlyNote READ showsReadOnlyNote NOTIFY changed)
    Q_PROPERTY(bool transferBusy READ transferBusy NOTIFY changed)

    // The transfer banner; progress is -1 for a bar without a value; tone as the chips.
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY changed)
    Q_PROPERTY(QString bannerCount READ bannerCount NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(double bannerProgress READ bannerProgress NOTIFY changed)
    Q_PROPERTY(QString bannerStats READ bannerStats NOTIFY changed)
    Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY changed)
    Q_PROPERTY(QString bannerTone READ bannerTone NOTIFY changed)
    // The 6 newest finished transfers: completed, name, stats, target.
    Q_PROPERTY(QVariantList historyRows READ historyRows NOTIFY changed)

    // The name the conflict dialog asks about; empty while no question is open.
    Q_PROPERTY(QString conflictName READ conflictName NOTIFY changed)
    Q_PROPERTY(QString conflictText READ conflictText NOTIFY changed)

public:
    explicit RemoteDesktopFileManagerViewModel(QObject *parent = nullptr);
    // Shows the dialog's content over the port at once.
    explicit RemoteDesktopFileManagerViewModel(std::shared_ptr<RdFileManagerPort> port, QObject *parent = nullptr);
    ~RemoteDesktopFileManagerViewModel() override;

    QObject *engine() const { return _engine; }
    void setEngine(QObject *engine);
    QVariantMap texts() const;
    RdFileListingModel *localModel() { return &_localModel; }
    RdFileListingModel *remoteModel() { return &_remoteModel; }

    bool hasSession() const { return _session.has_value(); }
    bool channelReady() const { return _session && _session->fileChannelState == RdFileChannelState::ready; }
    QString channelChipText() const;
    QString accessChipText() const;
    QString accessChipTone() const;
    QString localLocation() const { return _location(_local); }
    QString remoteLocation() const { return _location(_remote); }
    QString localLocationText() const { return RdTransferText::breakablePath(localLocation()); }
    QString remoteLocationText() const { return RdTransferText::breakablePath(remoteLocation()); }
    bool localCanGoUp() const { return _local.listing && _local.listing->parentPath; }
    bool remoteCanGoUp() const { return _remote.listing && _remote.listing->parentPath; }
    bool localLoading() const { return _local.loading; }
    bool remoteLoading() const { return _remote.loading; }
    QString localError() const { return _local.error; }
    QString remoteError() const { return _remote.error; }
    QString localEmptyText() const;
    QString remoteEmptyText() const;
    int localSelectionCount() const { return int(_local.selection.size()); }
    int remoteSelectionCount() const { return int(_remote.selection.size()); }
    QString localSelectionText() const;
    QString remoteSelectionText() const;
    QString remoteStatusText() const;
    bool remoteShowsStatus() const { return !remoteStatusText().isEmpty() && !_remote.listing; }
    bool acceptsDrops() const { return _accessMode() == RdFileAccessMode::full; }
    bool dropHighlight() const { return _dropHighlight; }
    void setDropHighlight(bool highlight);

    bool canSendToRemote() const;
    bool canCopyToLocal() const;
    bool showsReadOnlyNote() const { return _accessMode() != RdFileAccessMode::full; }
    bool transferBusy() const { return _batchRunning || _transferActive(); }

    bool bannerVisible() const { return _transfer.has_value() || _batchRunning; }
    QString bannerTitle() const;
    QString bannerCount() const;
    bool canCancel() const { return transferBusy(); }
    double bannerProgress() const;
    QString bannerStats() const;
    QString bannerMessage() const;
    QString bannerTone() const;
    QVariantList historyRows() const;
    QString conflictName() const { return _conflictName; }
    QString conflictText() const;

    bool isShown() const { return _shown; }
    bool batchRunning() const { return _batchRunning; }
    int batchTotal() const { return _batchTotal; }
    int batchDone() const { return _batchDone; }
    QSet<QString> localSelection() const { return _local.selection; }
    QSet<QString> remoteSelection() const { return _remote.selection; }
    const std::optional<RdDirectoryListing> &localListing() const { return _local.listing; }
    const std::optional<RdDirectoryListing> &remoteListing() const { return _remote.listing; }

    // Fill a pane; an empty path lists the roots.
    Q_INVOKABLE void loadLocal(const QString &path = QString());
    Q_INVOKABLE void loadRemote(const QString &path = QString());
    Q_INVOKABLE void goUpLocal();
    Q_INVOKABLE void goUpRemote();
    Q_INVOKABLE void refreshLocal();
    Q_INVOKABLE void refreshRemote();
    // The tap on a row: a folder opens (its pane's selection cleared), a file toggles.
    Q_INVOKABLE void toggleLocalEntry(int row);
    Q_INVOKABLE void toggleRemoteEntry(int row);
    Q_INVOKABLE void clearLocalSelection();
    Q_INVOKABLE void clearRemoteSelection();

    Q_INVOKABLE void copySelectedToRemote();
    Q_INVOKABLE void copySelectedToLocal();
    // Local files and folders dropped on the remote pane.
    Q_INVOKABLE void sendDroppedToRemote(const QList<QUrl> &urls);
    Q_INVOKABLE void cancelCurrentTransfer();
    // The conflict dialog's answer: an RdConflictChoice value, or -1 when it was dismissed.
    Q_INVOKABLE void answerConflict(int choice);
    // The dialog went: nothing it shows changes any more.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void engineChanged();
    void changed();
    // A transient notice (a failed copy).
    void notice(const QString &text);

private:
    friend class RdBatchTransfer;

    struct Pane
    {
        std::optional<RdDirectoryListing> listing;
        QSet<QString> selection;
        QString error;
        bool loading = false;
        quint64 generation = 0;
    };

    void _start(std::shared_ptr<RdFileManagerPort> port);
    QCoro::Task<> _load(bool remote, std::optional<QString> path);
    void _toggle(bool remote, int row);
    void _setSelection(bool remote, QSet<QString> selection);
    void _onSession(const std::optional<RdSessionSnapshot> &session);
    void _runBatch(bool upload, QStringList sources, QStringList names, QString target);
    QString _location(const Pane &pane) const;
    RdFileAccessMode _accessMode() const;
    bool _transferActive() const;

    // Used by the batch.
    QCoro::Task<std::optional<RdConflictChoice>> _askConflict(QString name);
    void _batchStepDone();
    void _batchEnded();

    QObject *_engine = nullptr;
    std::shared_ptr<RdFileManagerPort> _port;
    bool _shown = false;
    std::optional<RdSessionSnapshot> _session;
    std::optional<RdFileTransferSnapshot> _transfer;
    QList<RdFileTransferSnapshot> _history;
    Pane _local;
    Pane _remote;
    RdFileListingModel _localModel;
    RdFileListingModel _remoteModel;
    bool _batchRunning = false;
    bool _cancelRequested = false;
    bool _dropHighlight = false;
    int _batchTotal = 0;
    int _batchDone = 0;
    bool _batchUpload = false;
    QString _batchTarget;
    QString _conflictName;
    std::optional<Completer<std::optional<RdConflictChoice>>> _conflictAnswer;
    Subscription _transferSubscription;
    Subscription _historySubscription;
    Subscription _sessionSubscription;
};
