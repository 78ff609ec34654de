/*
 * Wraps one pseudo-terminal pair on POSIX calls. open() creates the master, unlocks and opens the
 * slave, puts it in raw mode and links it at a chosen path, and it undoes every step through
 * close() when any step fails. Reads and writes go to the non-blocking master, so readAvailable,
 * write and writeSome return at once. unreadByHost and hasUnreadInput only inspect the two
 * descriptors' queues and take no bytes. close() runs in any state and is called by open() and by
 * the destructor.
 */
#include "TxPseudoTerminal.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run straight after the failing call; each branch in open() builds its
// message before close(), whose calls could change errno.
QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Whether `descriptor` has bytes to read. A poll waits for the kernel's hand-over of what the
// other end wrote; FIONREAD alone does not count bytes still being handed over.
bool readable(int descriptor)
{
    pollfd request{descriptor, POLLIN, 0};
    return descriptor >= 0 && ::poll(&request, 1, 0) > 0 && (request.revents & POLLIN) != 0;
}

} // namespace

bool TxPseudoTerminal::open(const QString& linkPath, QString* error)
{
    // Reopening first tears down any terminal and link held from before.
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // grantpt and unlockpt must succeed before the slave can be opened; a master of -1
    // short-circuits both of them.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = systemError("cannot open a pseudo-terminal");
        close();
        return false;
    }
    // ptsname_r reports an error rather than truncating when the name does not fit this buffer.
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        *error = systemError("cannot name the pseudo-terminal");
        close();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &settings) != 0) {
        *error = systemError("cannot open the pseudo-terminal's port side");
        close();
        return false;
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0) {
        *error = systemError("cannot put the pseudo-terminal in raw mode");
        close();
        return false;
    }
    QFile::remove(linkPath);  // a link left by a simulator that was killed
    if (!QFile::link(m_slavePath, linkPath)) {
        *error = QStringLiteral("cannot link %1 to %2").arg(linkPath, m_slavePath);
        close();
        return false;
    }
    // Stored only after the link exists, so close() removes a link only when this call made it.
    m_linkPath = linkPath;
    return true;
}

void TxPseudoTerminal::close()
{
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    m_linkPath.clear();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // -1 marks both sides closed, which isOpen and the other methods test.
    m_slave = m_master = -1;
    m_slavePath.clear();
}

QByteArray TxPseudoTerminal::readAvailable()
{
    QByteArray bytes;
    char chunk[512];
    // Reads until read returns 0 or fails, as with EAGAIN once the non-blocking master is empty;
    // any error, EINTR included, ends the loop and returns what was gathered so far.
    while (m_master >= 0) {
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.append(chunk, got);
    }
    return bytes;
}

bool TxPseudoTerminal::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    // A partial write resumes at the offset. A full terminal (EAGAIN) returns false, and the bytes
    // already written stay sent.
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t wrote = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return done == bytes.size();
}

qsizetype TxPseudoTerminal::writeSome(const QByteArray& bytes)
{
    for (;;) {
        if (m_master < 0)
            return 0;
        // Makes a single write, and the caller resends the rest; an error such as EAGAIN counts as
        // 0 bytes taken.
        const ssize_t wrote = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        if (wrote < 0 && errno == EINTR)
            continue;
        return wrote < 0 ? 0 : wrote;
    }
}

int TxPseudoTerminal::unreadByHost() const
{
    int count = 0;
    // FIONREAD on the slave counts bytes queued for the host's reads; a failed query also yields
    // 0.
    if (!readable(m_slave) || ::ioctl(m_slave, FIONREAD, &count) != 0)
        return 0;
    return count;
}

bool TxPseudoTerminal::hasUnreadInput() const
{
    return readable(m_master);
}
