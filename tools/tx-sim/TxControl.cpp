/*
 * Turns text control lines into calls on a TxSim and feeds those lines in from a named pipe.
 * runControlLine splits a line into words and picks the command by its word count. It checks the
 * argument with onOff or amount, then calls the matching TxSim method. It returns empty text on
 * success, else a message. TxControlPipe::open must succeed before anything is read. After that,
 * each read notification drains the pipe into m_pending, runs every complete newline-ended line
 * and emits lineDone with the line and its result.
 */
#include "TxControl.h"

#include "TxSim.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace txsim {

namespace {

// Only the exact lowercase words match, so "On" or "OFF" yields nullopt.
std::optional<bool> onOff(const QString& word)
{
    if (word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("off"))
        return false;
    return std::nullopt;
}

// A count or a time in milliseconds; "off" stands for -1 where allowOff.
std::optional<int> amount(const QString& word, bool allowOff)
{
    if (allowOff && word == QLatin1String("off"))
        return -1;
    bool ok = false;
    const int value = word.toInt(&ok);
    // toInt fails on any non-number, including "off" where it is not allowed. The range is 0 to
    // 3600000, one hour if taken as milliseconds.
    if (!ok || value < 0 || value > 3600000)
        return std::nullopt;
    return value;
}

} // namespace

QString runControlLine(TxSim& sim, const QString& line)
{
    // simplified collapses runs of whitespace, so "  silent   on " becomes ["silent", "on"].
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString command = words.first();
    const QString argument = words.value(1);
    // plug and unplug take no argument. "plug x" passes the two-word check below but matches no
    // later command, so it is reported as unknown.
    if (command == QLatin1String("plug") && words.size() == 1) {
        QString error;
        return sim.plugIn(&error) ? QString() : error;
    }
    if (command == QLatin1String("unplug") && words.size() == 1) {
        sim.unplug();
        return {};
    }
    // set is the only three-word command, and the registers produce its result text.
    if (command == QLatin1String("set") && words.size() == 3)
        return sim.registers().set(words[1], words[2]);
    // Every remaining command needs exactly one argument, so a bare "silent" gets the
    // unknown-command message rather than a usage hint.
    if (words.size() != 2)
        return QStringLiteral("unknown command: %1").arg(line.simplified());
    if (command == QLatin1String("form")) {
        const std::optional<ReplyForm> form = TxRegisters::formNamed(argument);
        if (!form)
            return QStringLiteral("form wants whole, dfu-1, hash-4, register-3 or check-of-nothing");
        sim.registers().form = *form;
        return {};
    }
    if (command == QLatin1String("silent") || command == QLatin1String("garbage") || command == QLatin1String("flood")
        || command == QLatin1String("badcheck")) {
        const std::optional<bool> on = onOff(argument);
        if (!on)
            return QStringLiteral("%1 wants on or off").arg(command);
        if (command == QLatin1String("silent"))
            sim.setSilent(*on);
        else if (command == QLatin1String("garbage"))
            sim.setGarbage(*on);
        else if (command == QLatin1String("badcheck"))
            sim.setBadCheck(*on);
        else
            sim.setFlood(*on);
        return {};
    }
    static const QStringList numeric{QStringLiteral("short"), QStringLiteral("cut"), QStringLiteral("slow"),
                                     QStringLiteral("reboot"), QStringLiteral("dfu-delay")};
    if (!numeric.contains(command))
        return QStringLiteral("unknown command: %1").arg(line.simplified());
    // Only short and cut accept "off", which amount turns into -1. For example, "cut off" calls
    // unplugDuringNextReply(-1).
    const bool offAllowed = command == QLatin1String("short") || command == QLatin1String("cut");
    const std::optional<int> value = amount(argument, offAllowed);
    if (!value)
        return QStringLiteral("%1 wants a number%2").arg(command, offAllowed ? QStringLiteral(" or off") : QString());
    if (command == QLatin1String("short"))
        sim.setShortReply(*value);
    else if (command == QLatin1String("cut"))
        sim.unplugDuringNextReply(*value);
    else if (command == QLatin1String("slow"))
        sim.setByteDelay(*value);
    else if (command == QLatin1String("reboot"))
        sim.reboot(*value);
    else
        sim.setDfuUnplugDelay(*value);
    return {};
}

TxControlPipe::TxControlPipe(TxSim& sim, QObject* parent) : QObject(parent), m_sim(sim) {}

TxControlPipe::~TxControlPipe()
{
    // The notifier is deleted before the descriptor is closed, so nothing is left watching a
    // closed descriptor.
    delete m_notifier;
    // m_fd is non-negative only after open succeeded, so an object whose open never ran or failed
    // removes no file here.
    if (m_fd >= 0) {
        ::close(m_fd);
        QFile::remove(m_path);
    }
}

bool TxControlPipe::open(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    // lstat does not follow a symlink, and only an existing FIFO is removed. Any other file at the
    // path makes mkfifo fail below.
    if (::lstat(name.constData(), &info) == 0 && S_ISFIFO(info.st_mode))
        ::unlink(name.constData());  // left by a simulator that was killed
    if (::mkfifo(name.constData(), 0600) != 0) {
        *error = QStringLiteral("cannot make the control pipe %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // O_NONBLOCK lets the drain loop in readLines stop when the pipe is empty instead of blocking
    // the event loop.
    m_fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        *error = QStringLiteral("cannot open the control pipe %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(name.constData());
        return false;
    }
    m_path = path;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TxControlPipe::readLines);
    return true;
}

void TxControlPipe::readLines()
{
    char chunk[512];
    ssize_t got = 0;
    // The loop ends when read returns 0 or -1, the latter including the error for an empty
    // non-blocking pipe.
    while ((got = ::read(m_fd, chunk, sizeof chunk)) > 0)
        m_pending.append(chunk, got);
    qsizetype end = 0;
    // A line without its newline yet stays in m_pending for the next notification.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // trimmed also drops a trailing carriage return from lines sent with CRLF.
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            emit lineDone(line, runControlLine(m_sim, line));
    }
    // The size is checked only after every complete line has been taken out, so a burst of many
    // full lines in one read is never dropped.
    if (m_pending.size() > 4096)
        m_pending.clear();  // no line is that long: not a control line
}

} // namespace txsim
