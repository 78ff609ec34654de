/*
 * Starts an fdatasync of the descriptor on a worker thread whenever enough new bytes have been
 * written, with at most one flush in flight. Its errno is collected when the next flush starts or
 * when finish() runs, and the first failure becomes the error text.
 */
#include "platform/BackgroundFlush.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace {

std::function<int(int)>& syncReplacement()
{
    static std::function<int(int)> sync;
    return sync;
}

} // namespace

void BackgroundFlush::replaceSyncForTesting(std::function<int(int descriptor)> sync)
{
    syncReplacement() = std::move(sync);
}

BackgroundFlush::BackgroundFlush(qint64 everyBytes) : m_everyBytes(everyBytes) {}

BackgroundFlush::~BackgroundFlush()
{
    finish();
}

void BackgroundFlush::written(int descriptor, qint64 written)
{
    // Example with 16 MiB steps: a flush that started at 16 MiB lets the next one start only once
    // written reaches 32 MiB.
    if (descriptor < 0 || written - m_startedAt < m_everyBytes)
        return;
    if (m_flush.valid()) {
        // A flush still running makes this call return rather than wait, and m_startedAt stays
        // put, so a later call tries again.
        if (m_flush.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        collect();
    }
    m_startedAt = written;
    try {
        // The sync function is copied into the task, so a later replaceSyncForTesting does not
        // reach a flush already running.
        m_flush = std::async(std::launch::async, [descriptor, sync = syncReplacement()] {
            if (sync)
                return sync(descriptor);
            return ::fdatasync(descriptor) == 0 ? 0 : errno;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the file's own sync at the end does all the work, as it would
        // without this.
    }
}

bool BackgroundFlush::finish()
{
    if (m_flush.valid())
        collect();
    return m_error.isEmpty();
}

void BackgroundFlush::collect()
{
    const int error = m_flush.get();
    // get() consumes the future, so each flush is collected once; only the first failure is kept.
    if (error != 0 && m_error.isEmpty())
        m_error = QStringLiteral("the data could not be written to the disk: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}
