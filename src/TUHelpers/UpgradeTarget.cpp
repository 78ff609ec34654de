/*
 * Compares the transmitter's last-read serial and firmware version with the ones the upgrade run
 * started with and aimed for.
 */
#include "TUHelpers/UpgradeTarget.h"

#include "TUAppdelegate/Globals.h"

namespace UpgradeTarget {

namespace {
bool sameAndKnown(const OptString& wanted, const OptString& read)
{
    return wanted && read && !wanted->isEmpty() && *wanted == *read;
}
} // namespace

bool reachedByTransmitterRead()
{
    return sameAndKnown(originalTxNo, g_deviceIDFromTx) && sameAndKnown(targetFirmwareVersion, g_fullVersionFromTx);
}

} // namespace UpgradeTarget
