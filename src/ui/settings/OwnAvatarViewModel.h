#pragma once

#include "platform/Subscription.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ChatService;

// The user's own avatar: the file shown for it, and its change through the choice sheet (a photo,
// a picture from the gallery, removal). A picked picture becomes an upright copy that the crop page
// owns; the cropped file is uploaded and then deleted, whether the upload worked or not.
//
// Lives on the interface thread; results arriving after the view went are dropped without a
// notice (a cropped file is still deleted).
class OwnAvatarViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY changed)
    // The own avatar file; empty for none.
    Q_PROPERTY(QString avatarPath READ avatarPath NOTIFY changed)
    // An own avatar is recorded on this device for this account: "Remove Photo" is offered.
    Q_PROPERTY(bool hasOwnAvatar READ hasOwnAvatar NOTIFY changed)

public:
    explicit OwnAvatarViewModel(QObject *parent = nullptr);

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    QString avatarPath() const;
    bool hasOwnAvatar() const;
    // The system's camera list unless a test says otherwise.
    void setCameraCheck(std::function<bool()> check) { _hasCamera = std::move(check); }

    // "Take Photo": the camera page when the system has a camera, else a notice.
    Q_INVOKABLE void takePhoto();
    // The gallery's answer: cropRequested follows with an upright copy to crop.
    Q_INVOKABLE void pickedFromGallery(const QUrl &file);
    // The crop page's result.
    Q_INVOKABLE void uploadCropped(const QString &path);
    Q_INVOKABLE void remove();

    QCoro::Task<> pickedFromGalleryAsync(QString file);
    QCoro::Task<> uploadCroppedAsync(QString path);
    QCoro::Task<> removeAsync();

Q_SIGNALS:
    void changed();
    void cropRequested(const QString &copy);
    // The camera page is to open; its copy goes to cropRequested.
    void cameraRequested();
    void notice(const QString &text);

private:
    using Change = std::function<QCoro::Task<>(ChatService &)>;
    // Runs a change of the own avatar through the handle's service; the failure's text, or empty.
    static QCoro::Task<QString> _change(QPointer<ChatSessionHandle> handle, Change change);

    QPointer<ChatSessionHandle> _chat;
    Subscription _contactsSubscription;
    std::function<bool()> _hasCamera;
};
