#pragma once

// What an upgrade run set out to do, against what the transmitter read last shows.
namespace UpgradeTarget {

// The transmitter read last is the one the run set out with (originalTxNo) and runs the version
// the run set out to bring (targetFirmwareVersion). A serial or a version that is missing or
// empty, on either side, is never that.
bool reachedByTransmitterRead();

} // namespace UpgradeTarget
