#pragma once

#include "TUAppdelegate/Globals.h"

#include <QString>

// How the screens speak of what the reading of the transmitter waits for (g_txReadingWaitsFor,
// kept by the home screen): the words of the wait, and the message that refuses an action for
// a transmitter that is not active.
namespace TransmitterReadingWait {

// "Waiting for the cloud..." or "Waiting for the transmitter..."; empty while it waits for
// nothing.
QString text(TxReadingWait wait);

// The catalogue code of a refusal for a transmitter that is not active. A transmitter on USB
// whose reading waits for the cloud (or the network) is not to blame: the cloud service cannot
// be reached (5000012). Otherwise `transmitterCode`, the refusing screen's own words for a
// transmitter that is absent or silent.
QString notActiveCode(const QString& transmitterCode);

} // namespace TransmitterReadingWait
