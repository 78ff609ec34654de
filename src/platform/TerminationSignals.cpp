#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kCaught{SIGTERM, SIGINT, SIGHUP};

// The handler's end and the GUI thread's end of one socket pair. The handler only writes the
// signal's number there: nothing else it could do is safe in a signal handler. They stay open
// for the process's life, so that a signal that comes while the application takes itself down
// still finds somewhere to go and changes nothing.
int g_handlerEnd = -1;
int g_readerEnd = -1;

extern "C" void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pair holds plenty of requests already; one more is not lost to anything.
    [[maybe_unused]] const ssize_t written = ::write(g_handlerEnd, &byte, 1);
    errno = savedErrno;
}

bool ignoredAtStart(int signal)
{
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (g_handlerEnd < 0) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
            return;
        g_handlerEnd = ends[0];
        g_readerEnd = ends[1];
    }
    m_notifier = new QSocketNotifier(qintptr(g_readerEnd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    for (const int signal : kCaught) {
        if (ignoredAtStart(signal))
            continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

// The handlers stay: a signal after this object is gone is a byte nobody reads.
TerminationSignals::~TerminationSignals() = default;

QString TerminationSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("TERM");
    case SIGINT:
        return QStringLiteral("INT");
    case SIGHUP:
        return QStringLiteral("HUP");
    default:
        return QString::number(signal);
    }
}

void TerminationSignals::drain()
{
    unsigned char numbers[64];
    ssize_t count = 0;
    while ((count = ::read(g_readerEnd, numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(numbers[i]));
}
