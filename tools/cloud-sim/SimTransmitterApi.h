#pragma once

#include "SimRouteTable.h"

namespace cloudsim {

// The transmitter-command API (frames for register reads, and the reading of the
// transmitter's replies, in the byte protocol of tools/tx-sim) and the transmitter values
// push of the account API. Added before the data folder's routes, which may replace them.
void addTransmitterApi(RouteTable& routes);

} // namespace cloudsim
