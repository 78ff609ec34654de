/*
 * Watches the serial port list on a timer and announces changes on the default notification
 * centre. start() records the current stamp and list as the baseline. Each poll() then compares a
 * cheap change stamp, re-reads the list only when the stamp moved, and diffs the old list against
 * the new. It posts ports that went away, then ports that arrived, and stores the new list first.
 * The static helpers read a post's port list back out, so observers can filter what concerns them.
 */
#include "platform/SerialPortMonitor.h"

#include "platform/AppTimer.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialPortNotifications.h"
#include "platform/TransmitterPortFilter.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Keeps the entries of `ports` that `others` lacks, in their order; {A,B,C} against {B} gives
// {A,C}.
SerialPortEntries missingFrom(const SerialPortEntries& ports, const SerialPortEntries& others)
{
    SerialPortEntries missing;
    for (const SerialPortEntry& port : ports) {
        if (!others.contains(port))
            missing.append(port);
    }
    return missing;
}

} // namespace

SerialPortMonitor& SerialPortMonitor::shared()
{
    // Owned by the application object, so that its timer goes before the event loop does.
    static QPointer<SerialPortMonitor> instance;
    // QPointer turns null once the instance is destroyed, so a later call builds a fresh one.
    if (!instance)
        instance = new SerialPortMonitor(QCoreApplication::instance());
    return *instance;
}

SerialPortMonitor::SerialPortMonitor(QObject* parent) : QObject(parent), m_timer(new AppTimer(this))
{
    m_timer->setInterval(kPollInterval);
    connect(m_timer, &AppTimer::timeout, this, &SerialPortMonitor::poll);
}

SerialPortMonitor::~SerialPortMonitor() = default;

void SerialPortMonitor::start()
{
    if (m_timer->isActive())
        return;
    // The stamp is read before the list: a change between the two readings moves the stamp again,
    // so the next poll looks once more instead of missing it.
    m_stamp = SerialPortList::changeStamp();
    m_ports = SerialPortList::available();
    m_timer->start();
}

void SerialPortMonitor::stop()
{
    m_timer->stop();
}

bool SerialPortMonitor::isWatching() const
{
    return m_timer->isActive();
}

void SerialPortMonitor::poll()
{
    QString stamp = SerialPortList::changeStamp();
    if (stamp == m_stamp)
        return;
    // Stored even when the list turns out equal, so an unchanged list under a new stamp is read
    // only once.
    m_stamp = std::move(stamp);
    const SerialPortEntries now = SerialPortList::available();
    if (now == m_ports)
        return;
    // Before {A,B} and now {B,C}: gone is {A} and added is {C}.
    const SerialPortEntries gone = missingFrom(m_ports, now);
    const SerialPortEntries added = missingFrom(now, m_ports);
    // Updated before posting, so an observer calling ports() sees the new list, and a poll() from
    // inside a post returns early on the stored stamp.
    m_ports = now;
    // An observer may stop the watch or change the list; the posts go out regardless,
    // as the look that found them is over.
    auto& center = NotificationCenter::defaultCenter();
    // Gone comes before added, so a port replugged between two polls is seen as leaving, then
    // arriving.
    if (!gone.isEmpty())
        center.post(SerialPortNotifications::portsDisconnected, QVariant::fromValue(gone));
    if (!added.isEmpty())
        center.post(SerialPortNotifications::portsConnected, QVariant::fromValue(added));
}

SerialPortEntries SerialPortMonitor::portsIn(const Notification& note)
{
    return note.object.canConvert<SerialPortEntries>() ? note.object.value<SerialPortEntries>() : SerialPortEntries{};
}

bool SerialPortMonitor::namesPorts(const Notification& note)
{
    return note.object.canConvert<SerialPortEntries>();
}

bool SerialPortMonitor::concernsTransmitter(const Notification& note, const TransmitterPortFilter& filter)
{
    // Posts without a port list pass every filter.
    if (!namesPorts(note))
        return true;
    return filter.matchesAny(portsIn(note));
}
