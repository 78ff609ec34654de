/*
 * Helpers on the simulator's request and response values: case-insensitive header lookups,
 * decoding of query strings and urlencoded bodies into name/value pairs, laying a Control over a
 * Response, and the reason phrase for a status line.
 */
#include "SimMessage.h"

namespace cloudsim {

// Header names are compared without regard to case. When a field repeats, only its first value is
// returned; headerCount tells whether it repeats.
QByteArray Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int Request::headerCount(const QByteArray& name) const
{
    int count = 0;
    for (const auto& field : headers)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

// Names come in sending order, with duplicates kept and spelled as received.
QList<QByteArray> Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& field : headers)
        names.append(field.first);
    return names;
}

// Splits on & first, then on the first = of each item, so any later = stays in the value. For
// example, a=b=c&d gives (a, b=c) and (d, empty). The + is replaced by a blank before
// percent-decoding, so %2B still decodes to a plus sign.
QList<QPair<QString, QString>> Request::decodeForm(const QByteArray& encoded)
{
    QList<QPair<QString, QString>> pairs;
    if (encoded.isEmpty())
        return pairs;
    const auto decode = [](QByteArray text) {
        text.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
    };
    for (const QByteArray& item : encoded.split('&')) {
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            pairs.append({decode(item), QString()});
        else
            pairs.append({decode(item.left(eq)), decode(item.mid(eq + 1))});
    }
    return pairs;
}

// The first pair whose name matches exactly, case included, wins. A name given without = yields an
// empty string, not nullopt.
static std::optional<QString> valueIn(const QByteArray& encoded, const QString& name)
{
    for (const auto& [key, value] : Request::decodeForm(encoded))
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<QString> Request::queryValue(const QString& name) const
{
    return valueIn(query, name);
}

std::optional<QString> Request::formValue(const QString& name) const
{
    return valueIn(body, name);
}

// Only the fields that are set override the response. The headers are appended after the
// response's own, so a header given in both appears twice in the list.
Response Control::applyTo(Response response) const
{
    if (status)
        response.status = *status;
    if (body)
        response.body = *body;
    if (contentType)
        response.contentType = *contentType;
    response.headers += headers;
    return response;
}

// Location carries the target; the body is empty and typed as text/html.
Control redirectTo(int status, const QByteArray& location)
{
    return Control{.status = status, .body = QByteArray(), .contentType = "text/html", .headers = {{"Location", location}}};
}

// Codes not listed here get the word Status instead of an empty phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

} // namespace cloudsim
