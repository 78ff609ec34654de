#pragma once

#include "platform/WholeFileWrite.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

// A disk whose write-back fails: while one of these lives, a whole-file save's sync of its
// copy (or, with Of::Folder, of its folder after the rename) gives `error`, as the system
// reports a write-back the disk refused; every other sync is the real one.
class FailingSync
{
public:
    enum class Of { Copy, Folder };

    explicit FailingSync(Of of = Of::Copy, int error = EIO)
    {
        WholeFileWrite::replaceSyncForTesting([of, error](int descriptor) {
            struct stat info{};
            const bool folder = ::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode);
            if (folder == (of == Of::Folder))
                return error;
            return ::fsync(descriptor) == 0 ? 0 : errno;
        });
    }
    ~FailingSync() { WholeFileWrite::replaceSyncForTesting({}); }
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;
};
