/*
 * Reads the transmitter port predicate from the defaults and applies it: present() filters the
 * current serial port list with it, and concernsTransmitter() hands it to SerialPortMonitor. Each
 * call rereads the setting, so a change applies at the next call.
 */
#include "TUHelpers/TransmitterPorts.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/SerialPortMonitor.h"

namespace TransmitterPorts {

TransmitterPortFilter filter()
{
    QString problem;
    const TransmitterPortFilter result = TransmitterPortFilter::fromDefaults(defaults, &problem);
    // Static, so a problem is logged only the first time it is seen in the process.
    static bool told = false;
    if (!problem.isEmpty() && !told) {
        told = true;
        Logger::log(problem);
    }
    return result;
}

SerialPortEntries present()
{
    const TransmitterPortFilter predicate = filter();
    SerialPortEntries ports;
    const SerialPortEntries all = SerialPortList::available();
    for (const SerialPortEntry& port : all) {
        if (predicate.matches(port))
            ports.append(port);
    }
    return ports;
}

bool concernsTransmitter(const Notification& note)
{
    return SerialPortMonitor::concernsTransmitter(note, filter());
}

} // namespace TransmitterPorts
