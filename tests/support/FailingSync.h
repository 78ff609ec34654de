#pragma once

#include "platform/WholeFileWrite.h"

#include <cerrno>

// A disk whose write-back fails: while one of these lives, a whole-file save's sync of its
// copy gives `error`, as the system reports a write-back the disk refused.
class FailingSync
{
public:
    explicit FailingSync(int error = EIO)
    {
        WholeFileWrite::replaceSyncForTesting([error](int) { return error; });
    }
    ~FailingSync() { WholeFileWrite::replaceSyncForTesting({}); }
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;
};
