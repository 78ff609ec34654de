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

// Why a call was never sent (RefusedByPolicy, NotSent): each reason is another party's, mended
// another way.
enum class Unsent {
    NoAddress,       // the configuration names no usable address for it
    NoSecret,        // the configuration holds its address, but not the secret it must carry
                     // (the token request's client secret)
    NoSignIn,        // it needs the sign-in's token, and there is none
    CloudDataUnusable,  // what it is made of comes from the cloud (a record, an offer, a reading),
                        // and what the cloud sent lacks it or cannot be used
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

// Whom a failed call's evidence points at: the party the user is told of, and so what they can do.
enum class FailedParty {
    Configuration,   // never sent: the configuration names no usable address for the call, or
                     // lacks the secret it must carry
    Network,         // this machine has no network: nothing could go out
    CloudUnreached,  // no answer came: the connection was refused or dropped, or the call timed out
    Cloud,           // the cloud answered with a failure of its own: 5xx, too slow (408), too busy (429),
                     // no such route (404, 405, 410), or a 2xx answer that cannot be read; or a call
                     // never sent because what the cloud sent before cannot be used to make it
    Refused,         // the cloud refused a request that held only the app's own bytes: it answered, and
                     // no one's fault is shown
    SignIn,          // the sign-in's token was refused (401): it has expired or was withdrawn; or a
                     // call that needs it was never sent, for want of one (notSent() tells which)
    Account,         // the cloud refuses this account what was asked (403 to the token)
    Transmitter,     // the cloud refused the transmitter's own bytes that the request carried
};

// What a request carried besides what the app itself makes: a refusal of the transmitter's
// bytes is evidence against the transmitter, a refusal of the app's own request is not.
enum class Carried { AppBytes, TransmitterBytes };

struct CallError
{
    CallErrorKind kind = CallErrorKind::Transport;
    // For the log: names no secret, no query and no value from a reply.
    QString description;
    int status = 0;  // the HTTP status, when a reply arrived
    // The request carried the sign-in's bearer token (CloudRequest marks it from the reply).
    bool tokenSent = false;
    // For a call never sent: why not.
    Unsent unsent = Unsent::NoAddress;

    static CallError notSent(Unsent why, QString description)
    {
        CallError error{CallErrorKind::NotSent, std::move(description)};
        error.unsent = why;
        return error;
    }
    bool wasNotSent() const { return kind == CallErrorKind::NotSent || kind == CallErrorKind::RefusedByPolicy; }

    // A reply arrived, but it is no answer.
    bool replyArrived() const { return kind == CallErrorKind::HttpStatus || kind == CallErrorKind::Undecodable; }

    FailedParty party(Carried carried = Carried::AppBytes) const
    {
        switch (kind) {
        case CallErrorKind::Offline:
            return FailedParty::Network;
        case CallErrorKind::Transport:
        case CallErrorKind::TimedOut:
            return FailedParty::CloudUnreached;
        case CallErrorKind::Undecodable:
            if (status < 300)
                return FailedParty::Cloud;
            break;
        case CallErrorKind::HttpStatus:
            break;
        case CallErrorKind::RefusedByPolicy:
        case CallErrorKind::NotSent:
            switch (unsent) {
            case Unsent::NoAddress:
            case Unsent::NoSecret: return FailedParty::Configuration;
            case Unsent::NoSignIn: return FailedParty::SignIn;
            case Unsent::CloudDataUnusable: return FailedParty::Cloud;
            }
            return FailedParty::Configuration;
        }
        // Who may ask is no question of what was sent: without the token, a refusal of access
        // names no one.
        if (status == 401 || status == 403) {
            if (!tokenSent)
                return FailedParty::Refused;
            return status == 401 ? FailedParty::SignIn : FailedParty::Account;
        }
        if (status >= 500 || status == 408 || status == 429 || status < 400)
            return FailedParty::Cloud;
        // The route is not there: the cloud's, whatever the request held.
        if (status == 404 || status == 405 || status == 410)
            return FailedParty::Cloud;
        return carried == Carried::TransmitterBytes ? FailedParty::Transmitter : FailedParty::Refused;
    }
    // No answer came, from the cloud or for want of a network: only then is the user asked to
    // check the internet connection.
    bool noAnswer() const
    {
        const FailedParty who = party();
        return who == FailedParty::Network || who == FailedParty::CloudUnreached;
    }
    // Evidence that the cloud (or the network on the way to it) failed the call: no answer came,
    // or the cloud answered with a failure of its own. A refusal is the cloud answering, the
    // fault lying with what it was given or who asked; a call never sent is no evidence of this
    // call's answer either, even when it was the cloud's earlier data that kept it back.
    bool cloudFailed() const
    {
        const FailedParty who = party();
        return noAnswer() || (who == FailedParty::Cloud && !wasNotSent());
    }
    // The sign-in's token was refused, or there is none: the user signs out and in again.
    bool signInRefused() const { return party() == FailedParty::SignIn; }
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
