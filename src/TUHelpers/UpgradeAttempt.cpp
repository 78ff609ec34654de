#include "TUHelpers/UpgradeAttempt.h"

namespace {

enum class Stage { preparing, stopped, reachedTransmitter };

// The GUI thread's alone, as every step of a run is.
Stage s_stage = Stage::preparing;

} // namespace

namespace UpgradeAttempt {

void begin()
{
    s_stage = Stage::preparing;
}

bool reachTransmitter()
{
    if (s_stage == Stage::stopped)
        return false;
    s_stage = Stage::reachedTransmitter;
    return true;
}

bool stopBeforeTheTransmitter()
{
    if (s_stage == Stage::reachedTransmitter)
        return false;
    s_stage = Stage::stopped;
    return true;
}

bool stopped()
{
    return s_stage == Stage::stopped;
}

bool reachedTransmitter()
{
    return s_stage == Stage::reachedTransmitter;
}

} // namespace UpgradeAttempt
