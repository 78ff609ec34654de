#pragma once

#include "platform/SerialPortList.h"
#include "platform/TransmitterPortFilter.h"

struct Notification;

// The transmitter's ports as the app sees them: the machine's serial ports and the links of
// the serial folder, narrowed by the transmitter predicate that the defaults suite's USB id
// setting asks for. Screens that open the transmitter and screens that follow its plugging
// ask here, so they all agree on which port is the transmitter's.
namespace TransmitterPorts {

// The predicate the setting asks for now. A setting that cannot be read is logged once per
// process and the default id is used.
TransmitterPortFilter filter();

// The transmitter ports present now, in the port list's stable order. Looks only: nothing is
// opened.
SerialPortEntries present();

// Whether a ports-connected or ports-disconnected post is news of a transmitter: it names a
// transmitter port, or it names no ports at all (the link's own simulated unplug and plug-in).
bool concernsTransmitter(const Notification& note);

} // namespace TransmitterPorts
