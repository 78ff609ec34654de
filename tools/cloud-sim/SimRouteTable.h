#pragma once

#include "SimMessage.h"

#include <QHash>

#include <functional>

namespace cloudsim {

// What the simulator answers, by method and exact path (case matters: the app must send
// each path as the cloud spells it). Routes come from code or from routes.json in the
// data folder:
//
//   { "routes": [
//       { "method": "POST", "path": "/api/Pel/SetPelAuditHistory",
//         "status": 200, "contentType": "application/json; charset=utf-8",
//         "bodyFile": "audit/SetPelAuditHistory.json",        // or "body": "inline text"
//         "headers": { "X-Name": "value" },                    // optional
//         "delayMs": 0, "drop": false, "silent": false,        // optional, as a Control
//         "trickleMs": 0, "trickleAfter": 0, "bytesPerSecond": 0, "stallAfter": -1,
//         "cases": [                                           // optional, first match wins
//           { "whenForm": { "username": "a@b.c" }, "whenQuery": {}, "whenHeader": {},
//             "whenBodyContains": "text", "status": 400, "bodyFile": "..." } ] } ] }
class RouteTable
{
public:
    using Handler = std::function<Response(const Request&)>;

    struct Route
    {
        Handler handler;
        std::optional<Control> control;  // a fixture's own delay, drop, trickle or silence
    };

    void add(const QByteArray& method, const QByteArray& path, Handler handler);
    void add(const QByteArray& method, const QByteArray& path, const Response& response);

    // Adds the routes of dataDir/routes.json (a missing file adds none). False and *error
    // when the file or a body file it names cannot be read or parsed.
    bool load(const QString& dataDir, QString* error);

    const Route* find(const QByteArray& method, const QByteArray& path) const;
    // The route's answer; 404 or 405 (an HTML page, as the cloud's web server sends) when none.
    Response answer(const Request& request) const;

private:
    static QByteArray key(const QByteArray& method, const QByteArray& path) { return method + ' ' + path; }
    QHash<QByteArray, Route> m_routes;
};

// The bytes of a file of the data folder; std::nullopt when it cannot be read or its
// name leaves the folder.
std::optional<QByteArray> readFixture(const QString& dataDir, const QString& relativePath);

} // namespace cloudsim
