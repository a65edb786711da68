#pragma once

#include "remote/RdSessionSnapshot.h"
#include "ui/home/ActiveCallValue.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The call banner over other screens: what it shows of the call its host hands it, and its four
// actions as signals for the host to run. It holds no call of its own and never asks the chat
// service anything.
class CallOverlayViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The ActiveCallSession to show; anything else shows nothing.
    Q_PROPERTY(QVariant call READ call WRITE setCall NOTIFY changed)
    // The remote desktop engine's current RdSessionSnapshot, which a remote desktop call's line
    // follows; anything else when there is none.
    Q_PROPERTY(QVariant desktop READ desktop WRITE setDesktop NOTIFY changed)
    Q_PROPERTY(bool hasCall READ hasCall NOTIFY changed)
    Q_PROPERTY(QString peerTitle READ peerTitle NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    // Decline and answer (incoming), or end (outgoing, ringing, active); none once over.
    Q_PROPERTY(bool answerButtons READ answerButtons NOTIFY changed)
    Q_PROPERTY(bool endButton READ endButton NOTIFY changed)
    Q_PROPERTY(QString declineLabel READ declineLabel NOTIFY changed)
    Q_PROPERTY(QString declineSymbol READ declineSymbol NOTIFY changed)
    Q_PROPERTY(QString answerLabel READ answerLabel NOTIFY changed)
    Q_PROPERTY(QString answerSymbol READ answerSymbol NOTIFY changed)
    Q_PROPERTY(QString endLabel READ endLabel NOTIFY changed)

public:
    explicit CallOverlayViewModel(QObject *parent = nullptr);

    QVariant call() const;
    void setCall(const QVariant &call);
    void setSession(std::optional<ActiveCallSession> session);
    QVariant desktop() const;
    void setDesktop(const QVariant &desktop);
    void setDesktopSession(std::optional<RdSessionSnapshot> session);

    bool hasCall() const { return _call.has_value(); }
    QString peerTitle() const;
    QString subtitle() const;
    QString symbol() const;
    bool answerButtons() const;
    bool endButton() const;
    QString declineLabel() const;
    QString declineSymbol() const;
    QString answerLabel() const;
    QString answerSymbol() const;
    QString endLabel() const;

Q_SIGNALS:
    void changed();
    void acceptRequested();
    void rejectRequested();
    void hangupRequested();
    void openRequested();

private:
    CallMediaType _mediaType() const { return _call ? _call->mediaType : CallMediaType::voice; }

    std::optional<ActiveCallSession> _call;
    std::optional<RdSessionSnapshot> _desktop;
};
