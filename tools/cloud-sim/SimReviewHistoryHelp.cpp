/*
 * Registers the review and help routes. Two GET routes serve fixture files, and a POST relay route
 * checks the message fields; all three are gated on the same bearer token. relayedMails() rebuilds
 * messages from the simulator's recorded requests to the relay path. It checks only the token, so
 * a recorded request that lacked required fields is still listed, with empty strings.
 */
#include "SimReviewHistoryHelp.h"

#include "CloudSim.h"

#include <QFile>

namespace cloudsim {

namespace {

const QByteArray kToken = "Bearer sim-access-token-8f3c2a9e41b7";
const QByteArray kRelayPath = "/api/pel/SendPelEmail";

Response unauthorized()
{
    return Response{401, "application/json; charset=utf-8", {}, R"({"Message":"Authorization has been denied for this request."})"};
}

// The file is opened on every request, so editing a fixture changes the next answer, and a missing
// file gives a 500 instead of failing at registration.
RouteTable::Handler fileRoute(const QString& path)
{
    return [path](const Request& request) {
        // An exact byte comparison: a different scheme case or extra spaces are refused with 401.
        if (request.header("Authorization") != kToken)
            return unauthorized();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Response{500, "text/plain", {}, "fixture missing"};
        return Response{200, "application/json; charset=utf-8", {}, file.readAll()};
    };
}

} // namespace

void addReviewHistoryHelpRoutes(RouteTable& routes, const QString& dataDir)
{
    routes.add("GET", "/api/OTW/getfirmwarereviewchangesdetails",
               fileRoute(dataDir + QStringLiteral("/review/getfirmwarereviewchangesdetails.json")));
    routes.add("GET", "/api/OTW/GetFirmwareComponentComparison",
               fileRoute(dataDir + QStringLiteral("/review/GetFirmwareComponentComparison.json")));
    // The relay answers like the cloud and delivers nothing; the simulator's request record
    // is the mailbox (relayedMails).
    routes.add("POST", kRelayPath, [](const Request& request) {
        if (request.header("Authorization") != kToken)
            return unauthorized();
        if (!request.formValue(QStringLiteral("toAddress")) || !request.formValue(QStringLiteral("subject"))
            || !request.formValue(QStringLiteral("body")))
            return Response{400, "application/json; charset=utf-8", {}, R"({"Message":"toAddress, subject and body are required."})"};
        return Response{200, "application/json; charset=utf-8", {}, "true"};
    });
}

QList<RelayedMail> relayedMails(const CloudSim& sim)
{
    QList<RelayedMail> mails;
    for (const Request& request : sim.requests(kRelayPath)) {
        // Requests carrying another token were answered 401 by the route and are not counted as
        // mail.
        if (request.header("Authorization") != kToken)
            continue;
        RelayedMail mail;
        mail.toAddress = request.formValue(QStringLiteral("toAddress")).value_or(QString());
        mail.subject = request.formValue(QStringLiteral("subject")).value_or(QString());
        mail.body = request.formValue(QStringLiteral("body")).value_or(QString());
        // Only the exact value "true" sets the flag; "True" or "1" leaves it false.
        mail.isBodyHtml = request.formValue(QStringLiteral("IsBodyHtml")) == QStringLiteral("true");
        mail.fileName = request.formValue(QStringLiteral("FileName"));
        // An attachment exists only when FileStream was sent, and its Base64 text is decoded
        // through Latin-1.
        if (const auto stream = request.formValue(QStringLiteral("FileStream")))
            mail.attachment = QByteArray::fromBase64(stream->toLatin1());
        mails.append(mail);
    }
    return mails;
}

} // namespace cloudsim
