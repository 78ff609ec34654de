#pragma once

#include "platform/SerialPortList.h"

#include <QObject>

#include <chrono>

class AppTimer;
class TransmitterPortFilter;
struct Notification;

// Watches the serial port list and tells the app when ports come and go, as the
// notifications of SerialPortNotifications.h on the default notification centre. The list
// is looked at once a second on the app clock; a look opens no port and does no I/O, and it
// takes the whole list only when the device nodes changed (SerialPortList::changeStamp).
//
// Each look that finds ports gone posts portsDisconnected, and then each that finds ports
// new posts portsConnected (a device replugged between two looks is both, in that order).
// The object of each post is the SerialPortEntries concerned, for every kind of port, as
// the system reports them; observers that care only for the transmitter ask
// concernsTransmitter(). Nothing is posted when nothing changed. The ports present when
// the watch starts are its starting point, not news.
class SerialPortMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    // The app's one watch, made on first use on the GUI thread, not yet started.
    static SerialPortMonitor& shared();

    explicit SerialPortMonitor(QObject* parent = nullptr);
    ~SerialPortMonitor() override;

    // Takes the current list and looks again every second; does nothing while watching.
    void start();
    void stop();
    bool isWatching() const;
    // The list as of the last look.
    SerialPortEntries ports() const { return m_ports; }
    // Looks now, as the timer would.
    void poll();

    // The ports a post names; none for a post made without them.
    static SerialPortEntries portsIn(const Notification& note);
    // Whether a post carries a port list at all: the watch's posts do; the link's own, made
    // to restart every observer, carry none (or an object that is no list).
    static bool namesPorts(const Notification& note);
    // Whether an observer of the transmitter should act on the post: yes when it names a
    // transmitter port, and for a post that names no ports at all (the transmitter link
    // posts those itself to make every observer start over).
    static bool concernsTransmitter(const Notification& note, const TransmitterPortFilter& filter);

private:
    AppTimer* m_timer = nullptr;
    SerialPortEntries m_ports;
    QString m_stamp;
};
