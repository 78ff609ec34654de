/*
 * Reads, tests and removes header fields by name, ignoring case, in lists that keep their order
 * and may hold a name more than once. Request and reply share one lookup, so both return the first
 * field that matches.
 */
#include "platform/HttpRequest.h"

namespace {

QByteArray headerIn(const HttpHeaders& headers, const QByteArray& name)
{
    // Scans in list order, and the first match wins; later fields with the same name are not seen.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    // An absent field and a field with an empty value both give an empty array; hasHeader tells
    // them apart.
    return {};
}

} // namespace

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::None: return QStringLiteral("none");
    case HttpErrorKind::Offline: return QStringLiteral("offline");
    case HttpErrorKind::TimedOut: return QStringLiteral("timed out");
    case HttpErrorKind::Other: return QStringLiteral("other");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

HttpRequest& HttpRequest::addHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    return headerIn(headers, name);
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpRequest::removeHeader(const QByteArray& name)
{
    // Removes every match, whereas header() reads only the first one.
    headers.removeIf([&](const auto& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray HttpReply::header(const QByteArray& name) const
{
    return headerIn(headers, name);
}
