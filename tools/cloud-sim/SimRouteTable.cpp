/*
 * Keeps routes in a hash keyed by "METHOD path" and builds handlers from routes.json. Each JSON
 * route becomes a closure that tries its cases in order and falls back to the route's own
 * response. Delivery controls are stored beside the handler, and answer() does not use them, while
 * find() exposes them. answer() looks up the exact key, and failing that it scans every key for
 * the path under any method to choose 405 over 404. readFixture() limits body files to names
 * inside the data folder.
 */
#include "SimRouteTable.h"

#include "SimPages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace cloudsim {

namespace {

// One conditional answer: every listed form, query and header value must equal the request's, and
// bodyContains, when set, must occur in the body.
struct Case
{
    QJsonObject form, query, header;
    QByteArray bodyContains;
    Response response;
};

bool allMatch(const QJsonObject& wanted, const std::function<std::optional<QString>(const QString&)>& actual)
{
    // A value the request lacks is nullopt and never equals a string. toString() turns a
    // non-string JSON value into an empty string, so {"n":5} matches only an empty value.
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        if (actual(it.key()) != it.value().toString())
            return false;
    return true;
}

bool matches(const Case& c, const Request& request)
{
    return allMatch(c.form, [&](const QString& n) { return request.formValue(n); })
        && allMatch(c.query, [&](const QString& n) { return request.queryValue(n); })
        && allMatch(c.header, [&](const QString& n) -> std::optional<QString> {
               // Presence is checked apart from the value, so that an absent header fails while an
               // empty header can still match "".
               if (request.headerCount(n.toLatin1()) == 0)
                   return std::nullopt;
               return QString::fromUtf8(request.header(n.toLatin1()));
           })
        && (c.bodyContains.isEmpty() || request.body.contains(c.bodyContains));
}

bool readResponse(const QJsonObject& entry, const QString& dataDir, Response* response, QString* error)
{
    // The status defaults to 200. contentType is replaced only when given, so Response's own
    // default stays otherwise.
    response->status = entry.value(QStringLiteral("status")).toInt(200);
    if (entry.contains(QStringLiteral("contentType")))
        response->contentType = entry.value(QStringLiteral("contentType")).toString().toUtf8();
    const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        response->headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    // bodyFile wins over body when both are present.
    if (entry.contains(QStringLiteral("bodyFile"))) {
        const QString name = entry.value(QStringLiteral("bodyFile")).toString();
        const std::optional<QByteArray> body = readFixture(dataDir, name);
        if (!body) {
            *error = QStringLiteral("cannot read body file %1").arg(name);
            return false;
        }
        response->body = *body;
    } else {
        response->body = entry.value(QStringLiteral("body")).toString().toUtf8();
    }
    return true;
}

} // namespace

std::optional<QByteArray> readFixture(const QString& dataDir, const QString& relativePath)
{
    // For example, "audit/x.json" is read, while "/tmp/x" and "a/../b" give nullopt before any
    // file is opened.
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || relativePath.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return std::nullopt;
    QFile file(QDir(dataDir).filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void RouteTable::add(const QByteArray& method, const QByteArray& path, Handler handler)
{
    // insert replaces any route with the same key, including its control.
    m_routes.insert(key(method, path), Route{std::move(handler), std::nullopt});
}

void RouteTable::add(const QByteArray& method, const QByteArray& path, const Response& response)
{
    add(method, path, [response](const Request&) { return response; });
}

bool RouteTable::load(const QString& dataDir, QString* error)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("routes.json")));
    // A data folder without routes.json is not an error; it simply adds no routes.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: %2").arg(file.fileName(), parseError.errorString());
        return false;
    }
    const QJsonArray routes = doc.object().value(QStringLiteral("routes")).toArray();
    for (const QJsonValue& value : routes) {
        const QJsonObject entry = value.toObject();
        const QByteArray method = entry.value(QStringLiteral("method")).toString().toUtf8();
        const QByteArray path = entry.value(QStringLiteral("path")).toString().toUtf8();
        // Loading stops at the first bad entry, but the routes added before it stay in the table.
        if (method.isEmpty() || !path.startsWith('/')) {
            *error = QStringLiteral("route without a method or a path beginning with \"/\"");
            return false;
        }
        Response fallback;
        if (!readResponse(entry, dataDir, &fallback, error))
            return false;
        QList<Case> cases;
        for (const QJsonValue& caseValue : entry.value(QStringLiteral("cases")).toArray()) {
            const QJsonObject c = caseValue.toObject();
            Case parsed{c.value(QStringLiteral("whenForm")).toObject(), c.value(QStringLiteral("whenQuery")).toObject(),
                        c.value(QStringLiteral("whenHeader")).toObject(),
                        c.value(QStringLiteral("whenBodyContains")).toString().toUtf8(), {}};
            if (!readResponse(c, dataDir, &parsed.response, error))
                return false;
            cases.append(parsed);
        }
        // The closure copies cases and fallback, so the handler keeps working after load()
        // returns.
        add(method, path, [cases, fallback](const Request& request) {
            for (const Case& c : cases)
                if (matches(c, request))
                    return c.response;
            return fallback;
        });
        static const QStringList controlKeys{QStringLiteral("delayMs"), QStringLiteral("drop"), QStringLiteral("trickleMs"),
                                             QStringLiteral("trickleAfter"), QStringLiteral("bytesPerSecond"),
                                             QStringLiteral("stallAfter"), QStringLiteral("silent")};
        // A Control is built only if at least one control key appears. Keys that are missing
        // become 0 or false, except stallAfter, which becomes -1.
        if (std::any_of(controlKeys.begin(), controlKeys.end(), [&](const QString& name) { return entry.contains(name); })) {
            Control control;
            control.delayMs = entry.value(QStringLiteral("delayMs")).toInt();
            control.drop = entry.value(QStringLiteral("drop")).toBool();
            control.trickleMs = entry.value(QStringLiteral("trickleMs")).toInt();
            control.trickleAfter = entry.value(QStringLiteral("trickleAfter")).toInt();
            control.bytesPerSecond = entry.value(QStringLiteral("bytesPerSecond")).toInt();
            control.stallAfter = entry.value(QStringLiteral("stallAfter")).toInteger(-1);
            control.silent = entry.value(QStringLiteral("silent")).toBool();
            // Set after add(), so the route already exists, and a routes.json entry replaces a
            // code route with the same key together with its control.
            m_routes[key(method, path)].control = control;
        }
    }
    return true;
}

const RouteTable::Route* RouteTable::find(const QByteArray& method, const QByteArray& path) const
{
    const auto it = m_routes.constFind(key(method, path));
    return it == m_routes.constEnd() ? nullptr : &it.value();
}

Response RouteTable::answer(const Request& request) const
{
    if (const Route* route = find(request.method, request.path))
        return route->handler(request);
    // For example, a GET to a path registered only for POST finds that key's text after the first
    // space equal to the path, and answers 405.
    for (auto it = m_routes.begin(); it != m_routes.end(); ++it)
        if (it.key().mid(it.key().indexOf(' ') + 1) == request.path)
            return errorPage(405);
    return errorPage(404);
}

} // namespace cloudsim
