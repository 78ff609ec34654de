#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Writing values into the bodies and addresses of cloud requests. QUrlQuery is no help
// here: it leaves "+" and "&" as they are, so an e-mail address with "+" would arrive
// with a blank and a password with "&" would be cut in two.
namespace HttpEncoding {

// application/x-www-form-urlencoded (URL Standard): UTF-8 bytes; ASCII letters, digits and
// "*-._" stay; a blank becomes "+"; every other byte becomes "%" and two upper-case hex digits.
QByteArray formValue(const QString& value);
// The same for a value in a query string, except that a blank becomes "%20".
QByteArray queryValue(const QString& value);
// name=value pairs joined by "&", each side form-encoded, in the given order.
QByteArray formBody(const QList<QPair<QString, QString>>& pairs);

// The content of a JSON string (without its quotes): '"' and '\' escaped, control
// characters as \b \f \n \r \t or \u00XX; everything else, non-ASCII included, unchanged.
QString jsonEscaped(const QString& value);

// An address as it may be logged: without query, fragment and user information.
QString loggableUrl(const QUrl& url);

} // namespace HttpEncoding
