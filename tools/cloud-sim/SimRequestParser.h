#pragma once

#include "SimMessage.h"

namespace cloudsim {

// Splits the bytes of one connection into HTTP/1.1 requests: request line, header block
// and a Content-Length body. Chunked bodies are refused (neither Qt's client nor curl
// sends one for a body of known size).
class RequestParser
{
public:
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qint64 kMaxBody = 64LL * 1024 * 1024;

    enum class Step {
        NeedMore,  // feed more bytes
        Continue,  // the head asked for "100 Continue" before it sends its body: answer it, then feed
        Complete,  // take() the request
        Failed     // answer failureStatus() and close the connection
    };

    void feed(const QByteArray& bytes) { m_buffer += bytes; }
    Step step();
    Request take();
    int failureStatus() const { return m_failureStatus; }
    QByteArray failureReason() const { return m_failureReason; }

private:
    Step fail(int status, const QByteArray& reason);
    bool reject(int status, const QByteArray& reason);
    bool parseHead(const QByteArray& head);
    bool splitTarget(Request& request);

    QByteArray m_buffer;
    std::optional<Request> m_request;  // head parsed, body pending
    qint64 m_bodyLength = 0;
    bool m_continueAnswered = false;
    int m_failureStatus = 0;
    QByteArray m_failureReason;
};

} // namespace cloudsim
