/*
 * Turns the bytes fed to a RequestParser into Request objects, one request at a time. step() waits
 * for the blank line that ends the head, and parseHead() checks the request line, the header
 * fields and Content-Length before keeping the parsed head in m_request. take() then cuts the body
 * off the buffer and resets the per-request state, leaving any further bytes for the next request
 * on the connection. A failure is sticky, and take() dereferences m_request, so it may only follow
 * a Complete step.
 */
#include "SimRequestParser.h"

#include "SimMultipart.h"

namespace cloudsim {

namespace {

// Methods and header names must be a non-empty run of visible ASCII with none of the listed
// separators: "GET" passes, while "GE T" or "X(Y" fails.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    // Whether char is signed or unsigned, bytes of 128 and above fail one of the two range tests,
    // so non-ASCII is refused.
    for (char c : text)
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    return true;
}

} // namespace

RequestParser::Step RequestParser::fail(int status, const QByteArray& reason)
{
    m_failureStatus = status;
    m_failureReason = reason;
    return Step::Failed;
}

// Returns false so that parseHead() and its helpers can write "return reject(...)", while the
// status stays recorded for failureStatus().
bool RequestParser::reject(int status, const QByteArray& reason)
{
    fail(status, reason);
    return false;
}

RequestParser::Step RequestParser::step()
{
    // Once fail() has set a status, every later call answers Failed without looking at the buffer.
    if (m_failureStatus)
        return Step::Failed;
    if (!m_request) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // With no terminator yet, more than kMaxHead buffered bytes already means the head cannot
        // fit, so the parser gives up early instead of waiting.
        if (end < 0)
            return m_buffer.size() > kMaxHead ? fail(431, "header block too large") : Step::NeedMore;
        if (end > kMaxHead)
            return fail(431, "header block too large");
        const QByteArray head = m_buffer.left(end + 4);
        // The head and its CRLFCRLF leave the buffer, so the remaining bytes start with the body.
        m_buffer.remove(0, end + 4);
        if (!parseHead(head))
            return Step::Failed;
    }
    // A zero Content-Length completes at once. Bytes beyond m_bodyLength belong to the next
    // request and are left in the buffer by take().
    if (m_buffer.size() >= m_bodyLength)
        return Step::Complete;
    // Only asked once per request, and only while the body is still incomplete.
    if (!m_continueAnswered && m_request->header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        m_continueAnswered = true;
        return Step::Continue;
    }
    return Step::NeedMore;
}

Request RequestParser::take()
{
    Request request = std::move(*m_request);
    m_request.reset();
    request.body = m_buffer.left(m_bodyLength);
    m_buffer.remove(0, m_bodyLength);
    m_bodyLength = 0;
    m_continueAnswered = false;
    if (request.header("Content-Type").trimmed().toLower().startsWith("multipart/form-data"))
        parseMultipart(request);
    return request;
}

bool RequestParser::parseHead(const QByteArray& head)
{
    Request request;
    request.head = head;
    // Dropping the final CRLFCRLF leaves the last line without a CR, so only the other lines must
    // end in one before it is chopped.
    QList<QByteArray> lines = head.left(head.size() - 4).split('\n');
    for (QByteArray& line : lines) {
        if (!line.endsWith('\r') && &line != &lines.last())
            return reject(400, "bare line feed in the header block");
        if (line.endsWith('\r'))
            line.chop(1);
    }

    // Exactly two single spaces are allowed: "GET /a HTTP/1.1" splits into three parts, and a
    // doubled space adds an empty fourth.
    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || requestLine[1].isEmpty())
        return reject(400, "malformed request line");
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.httpVersion = requestLine[2];
    if (request.httpVersion != "HTTP/1.1" && request.httpVersion != "HTTP/1.0")
        return reject(400, "unsupported protocol version");
    if (!splitTarget(request))
        return reject(400, "malformed request target");

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // colon <= 0 covers a line with no colon and a field with an empty name.
        if (colon <= 0 || !isToken(line.left(colon)))
            return reject(400, "malformed header field");
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    if (request.headerCount("Transfer-Encoding") > 0)
        return reject(501, "transfer codings are not supported");
    qint64 length = 0;
    bool seen = false;
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 parsed = value.toLongLong(&ok);
        // Repeated Content-Length fields must agree, and a leading '+' is refused even where the
        // number parses.
        if (!ok || parsed < 0 || (seen && parsed != length) || value.startsWith('+'))
            return reject(400, "invalid Content-Length");
        length = parsed;
        seen = true;
    }
    if (length > kMaxBody)
        return reject(413, "body too large");

    // The body length is set only after every check passed, so a rejected head leaves the parser
    // with no pending request.
    m_bodyLength = length;
    m_request = std::move(request);
    return true;
}

bool RequestParser::splitTarget(Request& request)
{
    QByteArray pathAndQuery = request.target;
    // A client that talks to us as its proxy sends the absolute form.
    for (QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")}) {
        if (pathAndQuery.startsWith(scheme)) {
            const qsizetype slash = pathAndQuery.indexOf('/', scheme.size());
            pathAndQuery = slash < 0 ? QByteArray("/") : pathAndQuery.mid(slash);
        }
    }
    if (!pathAndQuery.startsWith('/'))
        return false;
    // The fragment goes first, so "/a?x=1#f" gives the path "/a" and the query "x=1".
    const qsizetype hash = pathAndQuery.indexOf('#');
    if (hash >= 0)
        pathAndQuery.truncate(hash);
    const qsizetype question = pathAndQuery.indexOf('?');
    request.path = question < 0 ? pathAndQuery : pathAndQuery.left(question);
    request.query = question < 0 ? QByteArray() : pathAndQuery.mid(question + 1);
    return true;
}

} // namespace cloudsim
