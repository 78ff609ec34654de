#pragma once

#include "SimRouteTable.h"

#include <functional>

namespace cloudsim {

// The transmitter-command API (frames for register reads, and the reading of the
// transmitter's replies, in the byte protocol of tools/tx-sim) and the transmitter values
// push of the account API. Added before the data folder's routes, which may replace them.
void addTransmitterApi(RouteTable& routes);

// What the upgrade's transmitter endpoints (SimUpgrade.cpp) answer with in the same way: a
// value as a JSON string, and a handler that takes only a JSON array of byte values.
Response transmitterApiText(int status, const QString& value);
RouteTable::Handler transmitterApiReading(std::function<Response(const Request&, const QList<int>&)> interpret);

} // namespace cloudsim
