/*
 * Stands in for the media store in view tests: answers come from tables the test fills, keyed by
 * media ref. The three load methods note the call first and then share file(), which may wait,
 * throw or return the path. With holdFileLoads set, loads pile up in _held until release() lets
 * them go, so a test can look at the loading state in between.
 */
#pragma once

#include "platform/Completer.h"
#include "ui/message/MessageMediaSource.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <stdexcept>

// A media source for view tests: files and entries by media ref, scripted failures, and loads that
// wait until the test releases them. Records every call.
class FakeMessageMediaSource : public MessageMediaSource
{
public:
    using MessageMediaSource::MessageMediaSource;

    QHash<QString, QString> files;                  // media ref -> local file
    QHash<QString, LocalMediaEntry> entries;        // media ref -> stored entry
    QSet<QString> failingFiles;                     // loads of these refs throw
    QSet<QString> failingEntries;
    QSet<QString> onDevice;                         // isOnDevice answers true (else: the entry's local path)
    bool holdFileLoads = false;                     // file loads wait for release()
    QStringList calls;                              // "file:<ref>", "entry:<ref>", "video:<ref>:<hint>", ...

    void release()
    {
        // Takes the list out first: completing a gate may resume a load whose caller starts
        // another one, which is then held for the next release() instead of growing the list being
        // walked.
        const auto held = std::exchange(_held, {});
        for (Completer<bool> completer : held) {
            completer.complete(true);
        }
    }
    int heldCount() const { return int(_held.size()); }

    QCoro::Task<QString> loadImageFile(QString mediaRef) override
    {
        calls.append(QStringLiteral("file:") + mediaRef);
        co_return co_await file(mediaRef);
    }

    QCoro::Task<std::optional<LocalMediaEntry>> mediaEntry(QString mediaRef) override
    {
        calls.append(QStringLiteral("entry:") + mediaRef);
        if (failingEntries.contains(mediaRef)) {
            throw std::runtime_error("entry unreadable");
        }
        const auto found = entries.constFind(mediaRef);
        co_return found == entries.constEnd() ? std::nullopt : std::optional<LocalMediaEntry>(*found);
    }

    QCoro::Task<QString> loadPlayableVideoFile(QString mediaRef, QString nameHint) override
    {
        calls.append(QStringLiteral("video:") + mediaRef + QLatin1Char(':') + nameHint);
        co_return co_await file(mediaRef);
    }

    QCoro::Task<QString> loadMediaFile(QString mediaRef, QString nameHint) override
    {
        calls.append(QStringLiteral("media:") + mediaRef + QLatin1Char(':') + nameHint);
        QString loaded = co_await file(mediaRef);
        // Reached only when file() returned; a failed load throws past it and announces nothing.
        announceLoaded(mediaRef);
        co_return loaded;
    }

    QCoro::Task<bool> isOnDevice(QString mediaRef) override
    {
        const auto found = entries.constFind(mediaRef);
        co_return onDevice.contains(mediaRef)
            || (found != entries.constEnd() && !found->localPath().value_or(QString()).isEmpty());
    }

    // Matches by prefix, so "file:img" also counts a call "file:img-remote".
    int callCount(const QString &prefix) const
    {
        int count = 0;
        for (const QString &call : calls) {
            count += call.startsWith(prefix) ? 1 : 0;
        }
        return count;
    }

private:
    QCoro::Task<QString> file(QString mediaRef)
    {
        if (holdFileLoads) {
            Completer<bool> gate;
            // The copy kept here has to share its state with gate, as release() completes the
            // copy.
            _held.push_back(gate);
            co_await gate;
        }
        // Checked after the wait, so what the test changes while a load is held decides how it
        // ends.
        if (failingFiles.contains(mediaRef) || !files.contains(mediaRef)) {
            throw std::runtime_error("media unavailable");
        }
        co_return files.value(mediaRef);
    }

    std::vector<Completer<bool>> _held;
};
