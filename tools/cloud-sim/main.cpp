// cloud-sim --port N --data DIR [--tls-cert FILE --tls-key FILE] [--journal FILE] [--control "POST /path 500"]
//           [--token-lifetime 300]
// Serves the maker's cloud from fixture data on 127.0.0.1 until it is stopped.
#include "CloudSim.h"
#include "SimInstallerFiles.h"
#include "SimPages.h"
#include "SimUpgradeCheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <optional>
#include <tuple>

namespace {

// What the app told the cloud that a test reads back: the audit records and the e-mails, one
// JSON object a line. Nothing else is written: the sign-in's form holds the password.
QJsonObject journalEntry(const cloudsim::Request& request)
{
    // Every entry carries the method and path; what follows adds either the raw body or the
    // decoded form.
    QJsonObject entry{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), QString::fromLatin1(request.path)}};
    // The audit record's body is kept verbatim as text; the only other request the journal handler
    // passes here is the e-mail relay, whose body is decoded as form fields.
    if (request.path == "/api/Pel/SetPelAuditHistory") {
        entry.insert(QStringLiteral("body"), QString::fromUtf8(request.body));
    } else {
        QJsonObject form;
        // A field name given twice keeps only its last value, since insert replaces.
        for (const auto& [name, value] : cloudsim::Request::decodeForm(request.body))
            form.insert(name, value);
        entry.insert(QStringLiteral("form"), form);
    }
    return entry;
}

// "METHOD PATH WHAT": the route answers every request with WHAT: a status (with a web
// server's HTML error page), "silent" (never answers), "drop" (closes the connection),
// "delay:MS" (its usual answer, MS milliseconds late: a slow cloud) or "rate:BYTES" (its usual
// answer at about BYTES a second: a slow line).
std::optional<std::tuple<QByteArray, QByteArray, cloudsim::Control>> routeControl(const QString& text)
{
    // Blank-separated words with empty parts dropped, so extra spaces are harmless, but a path
    // cannot itself contain a space.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Exactly three words, and the second must look like a path, as in "POST /api/x 500".
    if (parts.size() != 3 || !parts[1].startsWith(QLatin1Char('/')))
        return std::nullopt;
    cloudsim::Control control;
    bool isNumber = false;
    const int status = parts[2].toInt(&isNumber);
    // "500" gives status 500 with an HTML error page; "99" or "600" is not a status here and,
    // matching no other form, ends in nullopt.
    if (isNumber && status >= 100 && status <= 599)
        control = {.status = status, .body = cloudsim::htmlErrorPage(status), .contentType = "text/html"};
    else if (parts[2] == u"silent")
        control.silent = true;
    else if (parts[2] == u"drop")
        control.drop = true;
    else if (const int delay = parts[2].startsWith(QStringLiteral("delay:")) ? parts[2].mid(6).toInt() : 0; delay > 0)
        control.delayMs = delay;
    else if (const int rate = parts[2].startsWith(QStringLiteral("rate:")) ? parts[2].mid(5).toInt() : 0; rate > 0)
        control.bytesPerSecond = rate;
    else
        return std::nullopt;
    // Method and path are kept as given, case included, as Latin-1 bytes.
    return std::make_tuple(parts[0].toLatin1(), parts[1].toLatin1(), control);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cloud-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The maker's cloud service, played on a loopback port."));
    parser.addHelpOption();
    // The default 0 lets the system pick a free port.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Fixture folder with routes.json."),
                                        QStringLiteral("DIR"), cloudsim::CloudSim::defaultDataDir());
    const QCommandLineOption certOption(QStringLiteral("tls-cert"), QStringLiteral("Serve HTTPS with this PEM certificate (chain)."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"), QStringLiteral("The certificate's PEM private key."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption installersOption(
        QStringLiteral("installers"),
        QStringLiteral("Serve the installer files; their setup program links PROGRAM (programmer-sim) at TOOL."),
        QStringLiteral("TOOL:PROGRAM"));
    const QCommandLineOption upgradeCaseOption(
        QStringLiteral("upgrade-case"),
        QStringLiteral("The upgrade offer to serve: no-offer, offer, quiz-required, quiz-begun or quiz-passed."),
        QStringLiteral("CASE"));
    const QCommandLineOption longNotesOption(QStringLiteral("long-release-notes"),
                                             QStringLiteral("Serve release notes of more than 100 lines."));
    const QCommandLineOption journalOption(
        QStringLiteral("journal"),
        QStringLiteral("Append each audit record and e-mail received to FILE, one JSON object a line."),
        QStringLiteral("FILE"));
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral("Answer a route otherwise: \"METHOD PATH STATUS\", \"METHOD PATH silent\", \"METHOD PATH drop\", \"METHOD PATH delay:MS\" or \"METHOD PATH rate:BYTES\"."),
        QStringLiteral("RULE"));
    const QCommandLineOption refuseTokensOption(
        QStringLiteral("refuse-tokens"),
        QStringLiteral("Answer 401 to every request that carries a bearer token, as once the sign-in has expired."));
    const QCommandLineOption tokenLifetimeOption(
        QStringLiteral("token-lifetime"),
        QStringLiteral("The lifetime the sign-in's grants state (\"expires_in\"), as JSON: 300, or \"300\" as text."),
        QStringLiteral("JSON"));
    parser.addOptions({portOption, dataOption, certOption, keyOption, installersOption, upgradeCaseOption,
                       longNotesOption, journalOption, controlOption, refuseTokensOption, tokenLifetimeOption});
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Exit status 2 marks a bad argument or setup; 1 is kept for a failure to listen.
    if (!portOk || port > 65535) {
        err << "cloud-sim: --port needs a number from 0 to 65535\n";
        return 2;
    }

    cloudsim::CloudSim sim(parser.value(dataOption));
    // A non-empty load error means the fixture folder could not be used, so nothing is served.
    if (!sim.loadError().isEmpty()) {
        err << "cloud-sim: " << sim.loadError() << '\n';
        return 2;
    }
    // Set on every start, to false when the option is absent.
    sim.setTokensRefused(parser.isSet(refuseTokensOption));
    if (parser.isSet(tokenLifetimeOption)) {
        // Wrapping the text in brackets lets both forms parse: 300 becomes [300], a number, and
        // "300" in quotes becomes ["300"], a string, while abc fails to parse and is refused.
        const QJsonDocument lifetime =
            QJsonDocument::fromJson('[' + parser.value(tokenLifetimeOption).toUtf8() + ']');
        if (!lifetime.isArray() || lifetime.array().size() != 1
            || !(lifetime.array().first().isDouble() || lifetime.array().first().isString())) {
            err << "cloud-sim: --token-lifetime needs a number or a JSON string, not "
                << parser.value(tokenLifetimeOption) << '\n';
            return 2;
        }
        // The JSON value is handed on as it is, so a number and a string stay distinct.
        sim.setTokenLifetime(lifetime.array().first());
    }
    if (parser.isSet(upgradeCaseOption)) {
        cloudsim::UpgradeCase which;
        if (!cloudsim::upgradeCaseFromName(parser.value(upgradeCaseOption), &which)) {
            err << "cloud-sim: unknown --upgrade-case " << parser.value(upgradeCaseOption) << '\n';
            return 2;
        }
        cloudsim::serveUpgradeCase(sim, which);
    }
    // The option may be repeated; the first malformed rule stops the start with status 2.
    for (const QString& rule : parser.values(controlOption)) {
        const auto control = routeControl(rule);
        if (!control) {
            err << "cloud-sim: --control needs \"METHOD PATH STATUS|silent|drop|delay:MS|rate:BYTES\", not " << rule << '\n';
            return 2;
        }
        const auto& [method, path, answer] = *control;
        sim.setControl(method, path, answer);
    }
    if (parser.isSet(longNotesOption))
        cloudsim::serveLongReleaseNotes(sim);
    // Certificate and key are accepted only together or not at all.
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        err << "cloud-sim: --tls-cert and --tls-key go together\n";
        return 2;
    }
    if (parser.isSet(certOption)) {
        QString error;
        if (!sim.setTlsFiles(parser.value(certOption), parser.value(keyOption), &error)) {
            err << "cloud-sim: " << error << '\n';
            return 2;
        }
    }
    // Bound to the loopback address only.
    if (!sim.listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
        err << "cloud-sim: cannot listen on port " << port << ": " << sim.errorString() << '\n';
        return 1;
    }

    sim.serveFilesAtOwnAddress(true);

    if (parser.isSet(installersOption)) {
        // Exactly TOOL and PROGRAM: a path that itself contains ':' splits into more parts and is
        // refused.
        const QStringList paths = parser.value(installersOption).split(QLatin1Char(':'));
        if (paths.size() != 2) {
            err << "cloud-sim: --installers needs TOOL:PROGRAM\n";
            return 2;
        }
        // Done after listen, so the base URL handed to installerFiles is read once the server is
        // bound, including when --port 0 chose the port.
        cloudsim::addInstallerRoutes(sim, cloudsim::installerFiles(sim.baseUrl(), paths[0], paths[1]));
    }

    // Paths only: queries and bodies may hold e-mail addresses and passwords.
    QObject::connect(&sim, &cloudsim::CloudSim::requestReceived, &app, [&out](const QByteArray& method, const QByteArray& path) {
        // Qt::endl flushes, so each request line shows at once.
        out << "cloud-sim: " << method << ' ' << path << Qt::endl;
    });
    // Declared at main's scope because the journal handler captures it by reference and runs until
    // app.exec returns; it is opened only when the option is set.
    QFile journal(parser.value(journalOption));
    if (parser.isSet(journalOption)) {
        if (!journal.open(QIODevice::WriteOnly | QIODevice::Append)) {
            err << "cloud-sim: cannot write the journal " << journal.fileName() << ": " << journal.errorString() << '\n';
            return 2;
        }
        QObject::connect(&sim, &cloudsim::CloudSim::requestReceived, &app,
                         [&sim, &journal](const QByteArray& method, const QByteArray& path) {
                             // Only POSTs to the audit and e-mail paths are journalled; everything
                             // else, including the sign-in, is skipped.
                             if (method != "POST" || (path != "/api/Pel/SetPelAuditHistory" && path != "/api/pel/SendPelEmail"))
                                 return;
                             // The signal carries only method and path, so the body comes from
                             // lastRequest; flushing after each line lets a test read the file
                             // while the simulator keeps running.
                             journal.write(QJsonDocument(journalEntry(sim.lastRequest(path))).toJson(QJsonDocument::Compact) + '\n');
                             journal.flush();
                         });
    }
    // Printed only after listening succeeded and the routes were added, with the actual base URL.
    out << "cloud-sim: serving " << sim.baseUrl() << " from " << sim.dataDir() << Qt::endl;
    return app.exec();
}
