#pragma once

#include "TxPseudoTerminal.h"
#include "TxRegisters.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace txsim {

// A transmitter in its USB cradle, played on a pseudo-terminal: plugged in, its port is a
// link named portName in serialDir (the folder the app reads from TESSALINE_SERIAL_DIR);
// it answers each frame from its registers, and misbehaves when told to. Runs on the
// thread that made it, on that thread's event loop.
class TxSim : public QObject
{
    Q_OBJECT
public:
    explicit TxSim(const QString& serialDir, const QString& portName = defaultPortName(), QObject* parent = nullptr);
    ~TxSim() override;

    static QString defaultPortName() { return QStringLiteral("usbmodem4711"); }
    QString linkPath() const { return m_linkPath; }
    QString slavePath() const { return m_terminal.slavePath(); }

    bool plugIn(QString* error = nullptr);  // a no-op when plugged in already
    void unplug();                          // also cancels a reboot's pending plug-in
    void reboot(int downMs);                // unplug now, plug in again after downMs
    bool isPluggedIn() const { return m_terminal.isOpen(); }
    // On its way from one state to another on its own timers (into DFU mode, a reboot's
    // plug-in, an unplug once a cut reply is taken): a clock that tests move on must wait
    // for it, as a real transmitter takes that time whatever the host's clock says.
    bool isChangingState() const
    {
        return m_dfuWhenSent || m_unplugWhenSent || m_dfuTimer.isActive() || m_replugTimer.isActive()
            || m_drainTimer.isActive();
    }
    // Has an answer on its way to the host: a frame of the host's not read yet (this thread's
    // event loop reads and answers it), a reply still going out byte by byte, or a change of
    // state. A silent transmitter, which reads frames and answers none, has nothing on its way.
    bool isAnswering() const { return isChangingState() || m_byteTimer.isActive() || m_terminal.hasUnreadInput(); }

    TxRegisters& registers() { return m_registers; }

    // Faults, each until changed, except unplugDuringNextReply, which acts once.
    void setSilent(bool silent) { m_silent = silent; }        // frames are read, none answered
    void setGarbage(bool garbage) { m_garbage = garbage; }    // every reply byte inverted
    void setBadCheck(bool bad) { m_badCheck = bad; }          // the reply's last check byte is wrong
    void setShortReply(int bytes) { m_shortReply = bytes; }   // replies cut to this many bytes; -1: whole
    void setByteDelay(int ms) { m_byteDelayMs = qMax(0, ms); }  // a pause before each reply byte
    void unplugDuringNextReply(int afterBytes) { m_cutAfter = afterBytes; }  // -1: cancel
    void setDfuUnplugDelay(int ms) { m_dfuUnplugDelayMs = qMax(0, ms); }  // after the DFU entry's answer
    // A partial frame older than this is dropped when new bytes come, as the device's UART does.
    void setFrameGap(int ms) { m_frameGapMs = ms; }
    // Bytes without end, as fast as the port takes them (a babbling device), besides the answers.
    void setFlood(bool flood);
    bool isFlooding() const { return m_floodNotifier != nullptr; }
    qint64 floodedBytes() const { return m_flooded; }  // sent by the flood since the start

signals:
    void frameReceived(const QByteArray& frame);  // a whole frame, valid or not
    void replied(const QByteArray& reply);        // what will go out for it, faults applied; empty when silent
    void pluggedIn(const QString& linkPath);
    void unplugged();
    void enteredDfu();  // unplugged after the DFU entry; plugIn() brings the new firmware back

private:
    void readFrames();
    void answer(const txproto::Parse& parse, const QByteArray& frame);
    void send(QByteArray reply);
    void writeNextByte();
    void afterSending();
    void unplugOnceTaken();
    void floodMore();

    TxRegisters m_registers;
    TxPseudoTerminal m_terminal;
    QSocketNotifier* m_notifier = nullptr;
    QSocketNotifier* m_floodNotifier = nullptr;
    bool m_flood = false;
    quint8 m_floodNext = 0;
    qint64 m_flooded = 0;
    QString m_linkPath;
    QByteArray m_input;
    QElapsedTimer m_lastInput;
    QByteArray m_output;
    QTimer m_byteTimer;
    QTimer m_replugTimer;
    QTimer m_dfuTimer;
    QTimer m_drainTimer;
    int m_drainPolls = 0;
    bool m_unplugWhenSent = false;
    bool m_dfuWhenSent = false;

    bool m_silent = false;
    bool m_garbage = false;
    bool m_badCheck = false;
    int m_shortReply = -1;
    int m_byteDelayMs = 0;
    int m_cutAfter = -1;
    int m_dfuUnplugDelayMs = 200;
    int m_frameGapMs = 500;
};

} // namespace txsim
