/*
 * Takes a media file through a full round trip: an account is created on a running development
 * server, its session uploads bytes, and the same session downloads them again. The upload is also
 * compared with what the server holds, so a fault shows up on the side where it happens. The last
 * step repeats the upload with a bad token and expects status 401.
 */
#include "account/AuthService.h"
#include "media/MediaService.h"
#include "media/MediaTransferException.h"
#include "server/DevServer.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QFile>
#include <QTest>

using namespace devserver;

// The development server as the program meets it: media go to the port after the protocol port,
// with the access token of a signed-in device.
class TestDevServerMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uploadsAndDownloadsWithASignedInAccount()
    {
        TemporaryProfile profile;
        DevServer server;
        QVERIFY(server.listen());
        QCOMPARE(server.media().port(), server.port() + 1);

        const AuthService auth(TestTls::clientConfiguration());
        const AccountSession session =
            TestAsync::run(auth.createAccount(QStringLiteral("Desk"), std::nullopt, server.endpoint()));

        MediaService media(TestTls::clientConfiguration());
        const UploadedMedia uploaded = TestAsync::run(
            media.uploadBytes("voice note", QStringLiteral("audio/wav"), session, QStringLiteral("note.wav")));
        QCOMPARE(server.media().mediaBytes(uploaded.mediaId), QByteArray("voice note"));

        // Without this the download could be answered from the local cache and would prove nothing
        // about the server.
        TestAsync::run(media.evictCachedMedia(uploaded.mediaId));
        const QString path =
            TestAsync::run(media.downloadToFile(std::nullopt, uploaded.mediaId, session, QStringLiteral("note.wav")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("voice note"));

        // A copy that differs from the working session in its access token alone, so the refusal
        // can only come from the token.
        AccountSession stranger = session;
        stranger.accessToken = QStringLiteral("not-a-token");
        try {
            TestAsync::run(media.uploadBytes("x", QString(), stranger, QStringLiteral("x")));
            QFAIL("upload with an unknown token succeeded");
        } catch (const MediaTransferException &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(401));
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestDevServerMedia)
#include "tst_devservermedia.moc"
