#pragma once

#include <QString>

#include <functional>
#include <future>

// Puts a file's written bytes on the disk while more are being written. A file that must
// survive a power cut is synced before it replaces its destination; for a large download
// that one sync waits for the whole file (0.15–0.2 s for 300 MB on a fast disk, seconds
// on a slow one, with the window frozen). Flushing a piece at a time on a worker, as the
// download goes on, leaves the last sync only the last piece.
//
// Used from one thread. The worker gets the descriptor only, never the file object: the
// owner calls finish() before it closes the file.
class BackgroundFlush
{
public:
    static constexpr qint64 kDefaultEveryBytes = 16LL * 1024 * 1024;

    explicit BackgroundFlush(qint64 everyBytes = kDefaultEveryBytes);
    ~BackgroundFlush();  // waits for a flush on the way

    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // `written` bytes have been written to the descriptor's file so far. Starts a flush when at least everyBytes have come since the
    // last one started and none is still on the way (a slow disk is then flushed as fast as
    // it goes, never queued behind).
    void written(int descriptor, qint64 written);

    // Waits for the flush on the way; false, with errorString(), when any flush failed. The
    // system reports a failed write-back to one sync only: a failure seen here would not be
    // seen again by the file's own sync, so the owner must treat the file as not written.
    bool finish();
    QString errorString() const { return m_error; }

    // Tests only: what a flush runs in place of fdatasync (a disk as slow as the test wants);
    // it returns the errno, 0 for success. An empty function restores fdatasync. Set it
    // while no flush is on its way.
    static void replaceSyncForTesting(std::function<int(int descriptor)> sync);

private:
    void collect();

    qint64 m_everyBytes;
    qint64 m_startedAt = 0;
    std::future<int> m_flush;  // the errno of the flush on the way, 0 when it succeeded
    QString m_error;
};
