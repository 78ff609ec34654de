/*
 * Splits a multipart/form-data request body into FormPart values. parseMultipart takes the
 * boundary from the Content-Type parameters and stores either the parts or an error text on the
 * request. parseMultipartBody walks from delimiter to delimiter, and parsePart splits each slice
 * into header fields and data, reading name and filename from Content-Disposition. The first
 * malformed piece stops the walk, and its message names the part by a 1-based index.
 */
#include "SimMultipart.h"

namespace cloudsim {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Names are compared exactly. headerParameters already lower-cases them, so callers pass
// lower-case names. The first match wins.
std::optional<QByteArray> parameter(const HeaderList& parameters, const QByteArray& name)
{
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return std::nullopt;
}

// After a delimiter: "--" closes the body; otherwise blanks may follow, then CRLF.
// Returns the position after the line break, or -1 at the close, or -2 when malformed.
qsizetype afterDelimiter(const QByteArray& body, qsizetype pos)
{
    // The close check comes before blanks are skipped, so a delimiter followed by -- ends the body
    // even without a CRLF after it, and any text after it is ignored.
    if (body.mid(pos, 2) == "--")
        return -1;
    while (pos < body.size() && isBlank(body[pos]))
        ++pos;
    if (body.mid(pos, 2) != "\r\n")
        return -2;
    return pos + 2;
}

// content is the slice between the CRLF that ends a delimiter line and the CRLF before the next
// delimiter. It therefore starts with the header lines, or directly with the blank line's CRLF
// when the part has no headers.
std::optional<FormPart> parsePart(const QByteArray& content, int index, QString* error)
{
    FormPart part;
    qsizetype dataStart = 0;
    // With no header lines, the slice opens with the empty line and the data follows its CRLF.
    // Such a part then fails below because it has no Content-Disposition.
    if (!content.startsWith("\r\n")) {
        const qsizetype end = content.indexOf("\r\n\r\n");
        if (end < 0) {
            *error = QStringLiteral("part %1: header block not terminated").arg(index);
            return std::nullopt;
        }
        // Lines are split on LF and a trailing CR is dropped, so bare-LF lines in the header block
        // are accepted too. Each field needs a non-empty name before its colon.
        for (const QByteArray& line : content.left(end).split('\n')) {
            const QByteArray field = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = field.indexOf(':');
            if (colon <= 0) {
                *error = QStringLiteral("part %1: malformed header field").arg(index);
                return std::nullopt;
            }
            part.headers.append({field.left(colon).trimmed(), field.mid(colon + 1).trimmed()});
        }
        dataStart = end + 4;
    } else {
        dataStart = 2;
    }
    // The data keeps every byte up to the CRLF before the next delimiter; that CRLF belongs to the
    // delimiter.
    part.data = content.mid(dataStart);

    QByteArray disposition;
    // If a header repeats, its last value wins for both Content-Disposition and Content-Type.
    for (const auto& [name, value] : part.headers) {
        if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0)
            disposition = value;
        else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            part.contentType = value;
    }
    const qsizetype semicolon = disposition.indexOf(';');
    // The disposition type, before the first semicolon, must be form-data in any letter case;
    // blanks around it are ignored.
    if (disposition.left(semicolon < 0 ? disposition.size() : semicolon).trimmed().toLower() != "form-data") {
        *error = QStringLiteral("part %1: no form-data Content-Disposition").arg(index);
        return std::nullopt;
    }
    // curl leaves "name" out for an empty field name (the error-log upload's "=@file").
    const HeaderList params = headerParameters(disposition);
    part.name = parameter(params, "name").value_or(QByteArray());
    part.fileName = parameter(params, "filename");
    return part;
}

} // namespace

// Parameters start after the first semicolon, so a value without one has none. Each round skips
// semicolons and blanks and reads a name up to = or ;. It then reads either a bare value trimmed
// of blanks or a quoted value, in which a backslash takes the next byte literally and any text
// after the closing quote up to the next ; is dropped. For example, form-data; name="a\"b" junk;
// size=3 gives (name, a"b) and (size, 3). A parameter without = gets an empty value, and empty
// names are dropped.
HeaderList headerParameters(const QByteArray& fieldValue)
{
    HeaderList result;
    qsizetype i = fieldValue.indexOf(';');
    if (i < 0)
        return result;
    const qsizetype n = fieldValue.size();
    while (i < n) {
        while (i < n && (fieldValue[i] == ';' || isBlank(fieldValue[i])))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && fieldValue[i] != '=' && fieldValue[i] != ';')
            ++i;
        const QByteArray name = fieldValue.mid(nameStart, i - nameStart).trimmed().toLower();
        QByteArray value;
        if (i < n && fieldValue[i] == '=') {
            ++i;
            while (i < n && isBlank(fieldValue[i]))
                ++i;
            if (i < n && fieldValue[i] == '"') {
                for (++i; i < n && fieldValue[i] != '"'; ++i) {
                    if (fieldValue[i] == '\\' && i + 1 < n)
                        ++i;
                    value.append(fieldValue[i]);
                }
                // With an unterminated quote, i goes past the end here, which ends the outer loop.
                ++i;  // the closing quote
                while (i < n && fieldValue[i] != ';')
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && fieldValue[i] != ';')
                    ++i;
                value = fieldValue.mid(valueStart, i - valueStart).trimmed();
            }
        }
        if (!name.isEmpty())
            result.append({name, value});
    }
    return result;
}

std::optional<QList<FormPart>> parseMultipartBody(const QByteArray& body, const QByteArray& boundary, QString* error)
{
    // RFC 2046 allows at most 70 boundary characters.
    if (boundary.isEmpty() || boundary.size() > 70) {
        *error = QStringLiteral("missing or overlong boundary");
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + boundary;
    // Every delimiter after the first must start a line, so the CRLF before it is part of the
    // search; boundary text inside a part's data matches only when it follows a line break.
    const QByteArray lineDelimiter = "\r\n" + delimiter;

    // The first delimiter opens the body or follows a preamble line.
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf(lineDelimiter);
    if (pos < 0) {
        *error = QStringLiteral("no opening boundary");
        return std::nullopt;
    }
    // Moves pos just past the delimiter text, whichever form was found; afterDelimiter checks the
    // rest of that line.
    pos += pos == 0 && body.startsWith(delimiter) ? delimiter.size() : lineDelimiter.size();

    QList<FormPart> parts;
    for (int index = 1;; ++index) {
        pos = afterDelimiter(body, pos);
        if (pos == -1)
            return parts;
        if (pos == -2) {
            *error = QStringLiteral("malformed boundary line before part %1").arg(index);
            return std::nullopt;
        }
        // The part ends at the next CRLF-delimiter, whose CRLF is left out of the part.
        const qsizetype next = body.indexOf(lineDelimiter, pos);
        if (next < 0) {
            *error = QStringLiteral("part %1 is not closed by a boundary").arg(index);
            return std::nullopt;
        }
        std::optional<FormPart> part = parsePart(body.mid(pos, next - pos), index, error);
        if (!part)
            return std::nullopt;
        parts.append(std::move(*part));
        // Continues right after the next delimiter's text, where either -- or the end of the line
        // follows.
        pos = next + lineDelimiter.size();
    }
}

void parseMultipart(Request& request)
{
    // A missing Content-Type or boundary parameter becomes an empty boundary, which
    // parseMultipartBody reports as an error; request.parts is then left as it was.
    const std::optional<QByteArray> boundary = parameter(headerParameters(request.header("Content-Type")), "boundary");
    QString error;
    std::optional<QList<FormPart>> parts = parseMultipartBody(request.body, boundary.value_or(QByteArray()), &error);
    if (parts)
        request.parts = std::move(*parts);
    else
        request.multipartError = error;
}

} // namespace cloudsim
