/*
 * Checks what the card of an attached file shows: its name, its details line and whether the file
 * is already here. The tests drive a FileAttachmentPreviewViewModel directly, most of them with a
 * fake media source from which the card reads the entry for its reference. That answer may come
 * after the setter returns, so the first check polls with a QTRY macro and the plain comparisons
 * after it rely on the state it waited for.
 */
#include "FakeMessageMediaSource.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/message/FileAttachmentPreviewViewModel.h"

#include <QTest>

class TestFileCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With neither source nor reference there is nothing to wait for. The details hold only the
    // upper-cased extension, since no size is known.
    void withoutEntryShowsTheFallbackNameAndItsExtension()
    {
        FileAttachmentPreviewViewModel card;
        card.setFileName(QStringLiteral("report.docx"));
        QCOMPARE(card.displayName(), QStringLiteral("report.docx"));
        QCOMPARE(card.details(), QStringLiteral("DOCX"));
        QVERIFY(!card.isDownloaded());
    }

    void storedEntryGivesNameTypeSizeAndDownloadState()
    {
        FakeMessageMediaSource source;
        source.entries.insert(QStringLiteral("f1"),
                              LocalMediaEntry({.mediaRef = QStringLiteral("f1"),
                                               .mimeType = QStringLiteral("application/pdf"),
                                               .fileSize = 2048,
                                               .fileName = QStringLiteral("Invoice.pdf"),
                                               .localPath = QStringLiteral("/cache/f1")}));
        FileAttachmentPreviewViewModel card;
        // Differs from the entry's name on purpose, so that "Invoice.pdf" below can only have come
        // from the entry.
        card.setFileName(QStringLiteral("something else"));
        card.setSource(&source);
        card.setAttachmentRef(QStringLiteral("f1"));
        QTRY_COMPARE(card.displayName(), QStringLiteral("Invoice.pdf"));
        // 2048 bytes / 1024 = 2.0 KB.
        QCOMPARE(card.details(), QStringLiteral("PDF · 2.0 KB"));
        QVERIFY(card.isDownloaded());
    }

    // Once its file was loaded (opened, saved), the card no longer asks for a download.
    void aLoadedFileStopsAskingToBeDownloaded()
    {
        FakeMessageMediaSource source;
        source.entries.insert(QStringLiteral("f3"), LocalMediaEntry({.mediaRef = QStringLiteral("f3"),
                                                                      .fileName = QStringLiteral("Plan.pdf")}));
        // What a load will deliver. This alone does not make the file count as downloaded, as the
        // check before the load shows.
        source.files.insert(QStringLiteral("f3"), QStringLiteral("/tmp/f3"));
        FileAttachmentPreviewViewModel card;
        card.setSource(&source);
        card.setAttachmentRef(QStringLiteral("f3"));
        QTRY_COMPARE(card.displayName(), QStringLiteral("Plan.pdf"));
        QVERIFY(!card.isDownloaded());
        // The download now lies in the cache (an encrypted one there only, its entry unchanged).
        source.onDevice.insert(QStringLiteral("f3"));
        // The load goes through the source and not the card, so the card has to learn of it from
        // the source they share.
        TestAsync::run(source.loadMediaFile(QStringLiteral("f3"), QStringLiteral("Plan.pdf")));
        QTRY_VERIFY(card.isDownloaded());
        QCOMPARE(card.displayName(), QStringLiteral("Plan.pdf"));
    }

    void aDownloadKeptInTheCacheCountsAsHere()
    {
        FakeMessageMediaSource source;
        source.entries.insert(QStringLiteral("f4"), LocalMediaEntry({.mediaRef = QStringLiteral("f4")}));
        // The entry has no local path, so only this mark can make the card say downloaded.
        source.onDevice.insert(QStringLiteral("f4"));
        FileAttachmentPreviewViewModel card;
        card.setSource(&source);
        card.setAttachmentRef(QStringLiteral("f4"));
        QTRY_VERIFY(card.isDownloaded());
    }

    void unreadableEntryKeepsTheFallback()
    {
        FakeMessageMediaSource source;
        source.failingEntries.insert(QStringLiteral("f2"));
        FileAttachmentPreviewViewModel card;
        // A name of nothing but spaces counts as no name, which leads to "attachment" and, without
        // an extension, to empty details.
        card.setFileName(QStringLiteral("   "));
        card.setSource(&source);
        card.setAttachmentRef(QStringLiteral("f2"));
        // Waits for the request itself: waiting for the fallback name would not show that the
        // entry was ever asked for.
        QTRY_COMPARE(source.callCount(QStringLiteral("entry:f2")), 1);
        QCOMPARE(card.displayName(), QStringLiteral("attachment"));
        QCOMPARE(card.details(), QString());
        QVERIFY(!card.isDownloaded());
    }
};

TALVO_TEST_GUILESS_MAIN(TestFileCard)
#include "tst_filecard.moc"
