#pragma once

// The cloud's side of a firmware upgrade: the firmware file of the offered version, the
// unlock frame for a key, the hash and its frame, and the verification of the transmitter's
// answer, all in the byte protocol of tools/tx-sim. The digest of the firmware file is the
// configuration value "<version>_MD5_HEX" (data/pel/config/); the result interpretation, the
// record update and the e-mail relay are the transmitter API's and the help page's routes.

#include "SimRouteTable.h"

#include <QByteArray>
#include <QString>

namespace cloudsim {

// Where the firmware file of the offered version (2.4.1) is served.
inline const QByteArray kFirmwarePath = "/fw/2.4.1.hex";
QByteArray offeredFirmwareFile();

void addUpgradeRoutes(RouteTable& routes);

} // namespace cloudsim
