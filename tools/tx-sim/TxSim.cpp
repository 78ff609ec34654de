/*
 * Drives one simulated transmitter on the event loop. plugIn opens the terminal and a read
 * notifier that calls readFrames, which buffers bytes, splits them into frames and passes each
 * frame to answer. answer takes the reply from the registers, applies the set faults and hands it
 * to send, which writes it at once or byte by byte on m_byteTimer. afterSending then starts the
 * drain timer for a cut reply or the DFU timer for a DFU entry. unplug stops every timer and
 * clears the buffers and pending flags; an optional write notifier streams the flood.
 */
#include "TxSim.h"

#include <QDir>
#include <QSocketNotifier>

namespace txsim {

using namespace txproto;

TxSim::TxSim(const QString& serialDir, const QString& portName, QObject* parent)
    : QObject(parent), m_linkPath(QDir(serialDir).filePath(portName))
{
    connect(&m_byteTimer, &QTimer::timeout, this, &TxSim::writeNextByte);
    m_replugTimer.setSingleShot(true);
    // plugIn's result is ignored here; a failed replug simply leaves the transmitter unplugged.
    connect(&m_replugTimer, &QTimer::timeout, this, [this] { plugIn(); });
    m_dfuTimer.setSingleShot(true);
    connect(&m_dfuTimer, &QTimer::timeout, this, [this] {
        unplug();
        emit enteredDfu();
    });
    m_drainTimer.setInterval(5);
    connect(&m_drainTimer, &QTimer::timeout, this, &TxSim::unplugOnceTaken);
}

TxSim::~TxSim()
{
    // The notifiers are deleted before the descriptor they watch is closed.
    delete m_floodNotifier;
    delete m_notifier;
    m_terminal.close();
}

bool TxSim::plugIn(QString* error)
{
    if (isPluggedIn())
        return true;
    // A transmitter that restarts is locked again.
    m_registers.unlocked = false;
    QString why;
    if (!m_terminal.open(m_linkPath, &why)) {
        if (error)
            *error = why;
        return false;
    }
    m_notifier = new QSocketNotifier(m_terminal.masterDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TxSim::readFrames);
    // Recreates the flood notifier when flood was requested while unplugged.
    setFlood(m_flood);
    emit pluggedIn(m_linkPath);
    return true;
}

void TxSim::unplug()
{
    m_replugTimer.stop();
    m_dfuTimer.stop();
    m_drainTimer.stop();
    m_byteTimer.stop();
    m_output.clear();
    m_input.clear();
    m_unplugWhenSent = m_dfuWhenSent = false;
    // Everything above runs before this return, so calling unplug while unplugged still drops
    // pending work.
    if (!isPluggedIn())
        return;
    delete m_floodNotifier;
    m_floodNotifier = nullptr;
    delete m_notifier;
    m_notifier = nullptr;
    m_terminal.close();
    emit unplugged();
}

void TxSim::reboot(int downMs)
{
    unplug();
    m_replugTimer.start(qMax(0, downMs));
}

void TxSim::readFrames()
{
    const QByteArray bytes = m_terminal.readAvailable();
    if (bytes.isEmpty())
        return;
    // With a 500 ms gap, bytes that come 600 ms after the last ones discard the partial frame
    // held; the clock starts at the first read.
    if (m_lastInput.isValid() && m_lastInput.elapsed() > m_frameGapMs)
        m_input.clear();
    m_lastInput.start();
    m_input += bytes;
    for (;;) {
        // Consumed bytes are removed before the kind is checked, so one read that holds several
        // frames has each of them answered in turn.
        const Parse parse = parseFrame(m_input);
        const QByteArray frame = m_input.left(parse.consumed);
        m_input.remove(0, parse.consumed);
        if (parse.kind == Parse::Incomplete)
            return;
        // The frame handed on starts at its first start byte.
        answer(parse, frame.mid(frame.indexOf(char(startByte))));
        // A slot on frameReceived or replied may unplug, which empties m_input, so parsing stops.
        if (!isPluggedIn())
            return;
    }
}

void TxSim::answer(const Parse& parse, const QByteArray& frame)
{
    emit frameReceived(frame);
    QByteArray reply = parse.kind == Parse::Complete ? m_registers.answer(parse.frame) : txproto::reply(parse.error);
    if (m_silent) {
        emit replied({});
        return;
    }
    // Faults apply in this order: spoil the check byte, shorten, invert, cut. A short reply can
    // therefore drop the spoiled byte.
    if (m_badCheck && !reply.isEmpty())
        reply.back() = char(reply.back() ^ 0x5A);
    if (m_shortReply >= 0)
        reply.truncate(m_shortReply);
    if (m_garbage)
        for (char& byte : reply)
            byte = char(~quint8(byte));
    if (m_cutAfter >= 0) {
        reply.truncate(m_cutAfter);
        m_cutAfter = -1;
        // The cut acts once, and the unplug waits until the cut bytes have been sent.
        m_unplugWhenSent = true;
    }
    // Set after the faults, so a garbled or cut DFU answer still leads into DFU mode; a silent one
    // does not, because it returned above.
    if (parse.kind == Parse::Complete && parse.frame.opcode == Opcode::System
        && parse.frame.command == quint16(SystemCommand::DfuEntry))
        m_dfuWhenSent = true;
    emit replied(reply);
    send(reply);
}

void TxSim::send(QByteArray reply)
{
    m_output += reply;
    // With a byte delay, replies queue one after another in m_output and go out one byte per tick.
    if (m_byteDelayMs > 0) {
        if (!m_byteTimer.isActive())
            m_byteTimer.start(m_byteDelayMs);
        return;
    }
    // write's result is not checked, and the buffer is cleared either way.
    m_terminal.write(m_output);
    m_output.clear();
    afterSending();
}

void TxSim::writeNextByte()
{
    if (!m_output.isEmpty()) {
        m_terminal.write(m_output.left(1));
        m_output.remove(0, 1);
    }
    if (m_output.isEmpty()) {
        m_byteTimer.stop();
        afterSending();
    }
}

void TxSim::afterSending()
{
    // A pending cut takes precedence over the DFU entry; the later unplug clears both flags.
    if (m_unplugWhenSent) {
        m_drainPolls = 0;
        m_drainTimer.start();  // the bytes reach the port's queue a moment after the write
        return;
    }
    if (m_dfuWhenSent) {
        m_dfuWhenSent = false;
        m_dfuTimer.start(m_dfuUnplugDelayMs);
    }
}

// The hang-up discards what the host has not read yet; a cut is meant to deliver its bytes
// first. A port nobody reads is unplugged after a quarter of a second all the same.
void TxSim::unplugOnceTaken()
{
    if (m_terminal.unreadByHost() == 0 || ++m_drainPolls > 50)
        unplug();
}

void TxSim::setFlood(bool flood)
{
    m_flood = flood;
    if (!flood || !isPluggedIn()) {
        delete m_floodNotifier;
        m_floodNotifier = nullptr;
        return;
    }
    if (m_floodNotifier)
        return;
    // The terminal reports room whenever the host has read some: the stream goes exactly as
    // fast as the host takes it, and stands while nobody reads.
    m_floodNotifier = new QSocketNotifier(m_terminal.masterDescriptor(), QSocketNotifier::Write, this);
    connect(m_floodNotifier, &QSocketNotifier::activated, this, &TxSim::floodMore);
}

void TxSim::floodMore()
{
    // Each chunk counts on from m_floodNext, wrapping at 256.
    QByteArray chunk(4096, Qt::Uninitialized);
    for (char& byte : chunk)
        byte = char(m_floodNext++);
    const qsizetype wrote = m_terminal.writeSome(chunk);
    m_flooded += wrote;
    // What did not fit goes next time, so the stream counts up without a gap.
    m_floodNext = quint8(m_floodNext - (chunk.size() - wrote));
}

} // namespace txsim
