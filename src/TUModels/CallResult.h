#pragma once

// The one failure contract of the application's asynchronous calls (cloud, process,
// download): each completes exactly once, with its value or with a CallError.

#include <QString>

#include <variant>

enum class CallErrorKind {
    Offline,          // no network: nothing was sent or nothing could arrive
    Transport,        // connection lost or refused, certificate refused, too many redirects
    TimedOut,         // nothing moved within the call's time-out
    HttpStatus,       // a reply arrived with a status the call does not take as its answer
    Undecodable,      // a reply arrived whose body is not what the call reads
    RefusedByPolicy,  // never sent: a secret would have gone to an address that may not have it
    NotSent,          // never sent: what the call reads (host, token, records) is missing
};

inline QString callErrorKindName(CallErrorKind kind)
{
    switch (kind) {
    case CallErrorKind::Offline: return QStringLiteral("offline");
    case CallErrorKind::Transport: return QStringLiteral("transport failure");
    case CallErrorKind::TimedOut: return QStringLiteral("timed out");
    case CallErrorKind::HttpStatus: return QStringLiteral("HTTP status");
    case CallErrorKind::Undecodable: return QStringLiteral("undecodable reply");
    case CallErrorKind::RefusedByPolicy: return QStringLiteral("refused by policy");
    case CallErrorKind::NotSent: return QStringLiteral("not sent");
    }
    return QStringLiteral("unknown");
}

struct CallError
{
    CallErrorKind kind = CallErrorKind::Transport;
    // For the log: names no secret, no query and no value from a reply.
    QString description;
    int status = 0;  // the HTTP status, when a reply arrived

    // A reply arrived, but it is no answer.
    bool replyArrived() const { return kind == CallErrorKind::HttpStatus || kind == CallErrorKind::Undecodable; }
    // Evidence that the cloud (or the network on the way to it) failed the call: no answer came
    // (no network, refused, dropped, timed out), the service failed it (5xx), or its 2xx answer
    // cannot be read. A 4xx is the cloud refusing what was sent (a transmitter's bytes it cannot
    // read, say): the cloud answered, and the fault lies with what it was given. A call never
    // sent is no evidence against the cloud either.
    bool cloudFailed() const
    {
        switch (kind) {
        case CallErrorKind::Offline:
        case CallErrorKind::Transport:
        case CallErrorKind::TimedOut:
            return true;
        case CallErrorKind::HttpStatus:
            return status >= 500;
        case CallErrorKind::Undecodable:
            return status < 300;
        case CallErrorKind::RefusedByPolicy:
        case CallErrorKind::NotSent:
            return false;
        }
        return false;
    }
    QString text() const { return callErrorKindName(kind) + QStringLiteral(": ") + description; }
};

// A call's value, or why there is none. CallResult<> carries no value.
template <class T = std::monostate>
class CallResult
{
public:
    CallResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    CallResult(CallError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_state); }
    const CallError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, CallError> m_state;
};
