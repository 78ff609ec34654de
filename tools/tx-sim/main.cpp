// tx-sim --serial-dir DIR [--name usbmodem4711] [--control FILE] [--serial N] [--firmware X.Y.Z] [--unplugged]
//        [--programmer-state DIR]
// Plays the transmitter on a pseudo-terminal linked into DIR until it is stopped.
#include "TxControl.h"
#include "TxDfuBridge.h"
#include "TxSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A self-pipe: the signal handler only writes to it, and the event loop watches the read end
// through a notifier.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write is async-signal-safe, and because the pipe is non-blocking, a full pipe drops the byte
    // instead of blocking the handler.
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the port's link is removed on the way out.
bool quitOnSignals(QCoreApplication& app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // Parented to app, so it lives as long as the application; the read end becoming readable is
    // enough to trigger quit, and no byte is read from it.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    return true;
}

QString hex(const QByteArray& bytes)
{
    // Upper-case hex with a space between bytes, for the log lines.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tx-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A transmitter in its USB cradle, played on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("serial-dir"),
                                       QStringLiteral("Folder for the port's link (default: $TESSALINE_SERIAL_DIR)."),
                                       QStringLiteral("DIR"), qEnvironmentVariable("TESSALINE_SERIAL_DIR"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("The port's link name."),
                                        QStringLiteral("NAME"), txsim::TxSim::defaultPortName());
    const QCommandLineOption controlOption(QStringLiteral("control"),
                                           QStringLiteral("Control pipe (default: DIR/tx-sim.control)."), QStringLiteral("FILE"));
    const QCommandLineOption serialOption(QStringLiteral("serial"), QStringLiteral("Serial number."), QStringLiteral("N"));
    const QCommandLineOption firmwareOption(QStringLiteral("firmware"), QStringLiteral("Firmware version."),
                                            QStringLiteral("X.Y.Z"));
    const QCommandLineOption unpluggedOption(QStringLiteral("unplugged"), QStringLiteral("Start unplugged."));
    const QCommandLineOption programmerOption(
        QStringLiteral("programmer-state"),
        QStringLiteral("programmer-sim's state folder, where the transmitter shows up in DFU mode (default: $PROGRAMMER_SIM_STATE)."),
        QStringLiteral("DIR"), qEnvironmentVariable("PROGRAMMER_SIM_STATE"));
    parser.addOptions({dirOption, nameOption, controlOption, serialOption, firmwareOption, unpluggedOption, programmerOption});
    // process() handles --help and ends the program on unknown options.
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    const QString serialDir = parser.value(dirOption);
    const QString name = parser.value(nameOption);
    if (serialDir.isEmpty() || !QDir(serialDir).exists()) {
        err << "tx-sim: --serial-dir (or TESSALINE_SERIAL_DIR) must name an existing folder\n";
        // Exit code 2 marks bad arguments; 1 marks a failure to start.
        return 2;
    }
    // The name becomes a file inside serialDir through filePath, so a slash is refused, and it
    // must contain usbmodem.
    if (!name.contains(QLatin1String("usbmodem")) || name.contains(QLatin1Char('/'))) {
        err << "tx-sim: --name must be a file name that contains \"usbmodem\"\n";
        return 2;
    }

    txsim::TxSim sim(serialDir, name);
    // Options pass through the same set() text rules as any other change, so a bad value stops the
    // start with set's own message.
    for (const auto& [option, field] : {std::pair{&serialOption, "serial"}, std::pair{&firmwareOption, "firmware"}}) {
        if (!parser.isSet(*option))
            continue;
        const QString error = sim.registers().set(QLatin1String(field), parser.value(*option));
        if (!error.isEmpty()) {
            err << "tx-sim: " << error << '\n';
            return 2;
        }
    }

    txsim::TxControlPipe control(sim);
    const QString controlPath =
        parser.isSet(controlOption) ? parser.value(controlOption) : QDir(serialDir).filePath(QStringLiteral("tx-sim.control"));
    QString error;
    // quitOnSignals runs only once the control pipe is open; when it fails, error stays empty and
    // the generic message is printed.
    if (!control.open(controlPath, &error) || !quitOnSignals(app)) {
        err << "tx-sim: " << (error.isEmpty() ? QStringLiteral("cannot catch signals") : error) << '\n';
        return 1;
    }

    std::unique_ptr<txsim::TxDfuBridge> bridge;
    // The DFU bridge exists only when the programmer-state option or PROGRAMMER_SIM_STATE names a
    // folder.
    if (!parser.value(programmerOption).isEmpty())
        bridge = std::make_unique<txsim::TxDfuBridge>(sim, parser.value(programmerOption), controlPath);

    // These lambdas capture out and sim by reference, which stays valid because both live in main
    // until app.exec returns.
    QObject::connect(&control, &txsim::TxControlPipe::lineDone, &app, [&](const QString& line, const QString& failure) {
        if (failure.isEmpty())
            out << "tx-sim: did " << line << Qt::endl;
        else
            out << "tx-sim: cannot " << line << ": " << failure << Qt::endl;
    });
    QObject::connect(&sim, &txsim::TxSim::pluggedIn, &app, [&](const QString& link) {
        out << "tx-sim: plugged in at " << link << " (" << sim.slavePath() << ")" << Qt::endl;
    });
    QObject::connect(&sim, &txsim::TxSim::unplugged, &app, [&] { out << "tx-sim: unplugged" << Qt::endl; });
    QObject::connect(&sim, &txsim::TxSim::enteredDfu, &app, [&] { out << "tx-sim: in DFU mode" << Qt::endl; });
    QObject::connect(&sim, &txsim::TxSim::frameReceived, &app, [&](const QByteArray& frame) {
        out << "tx-sim: got " << hex(frame) << Qt::endl;
    });
    QObject::connect(&sim, &txsim::TxSim::replied, &app, [&](const QByteArray& reply) {
        out << "tx-sim: sent " << (reply.isEmpty() ? QStringLiteral("nothing") : hex(reply)) << Qt::endl;
    });

    out << "tx-sim: control pipe " << controlPath << Qt::endl;
    // With --unplugged nothing is opened here, and the port link appears only on a later plugIn.
    if (!parser.isSet(unpluggedOption) && !sim.plugIn(&error)) {
        err << "tx-sim: " << error << '\n';
        return 1;
    }
    // On return sim is destroyed, which closes the terminal and removes the port link.
    return app.exec();
}
