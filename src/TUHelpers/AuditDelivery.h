#pragma once

#include "TUModels/CallResult.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

struct HttpReply;

// Takes audit records to the cloud, each under the sign-in of the user it was made for, and
// loses none on the way. Each record carries its own date: the cloud does not learn the order
// of events from the order it receives them in.
//
// Every record is written to "pendingAudits" of the defaults suite before it is posted (a
// JSON array, oldest first, at most kMaxPending: beyond that the oldest goes, with a log
// line) and leaves it only when the cloud answered 2xx. An entry is an object with the
// record text under "record" and its owner under "owner"; a bare text is a record without
// an owner, as an earlier version stored every record.
//
// The owner is the address the user signed in with. A record goes out only while that user
// is signed in; the others wait for their own user's sign-in. A record without an owner (made
// while nobody was signed in, or stored by an earlier version) belongs to the user whose
// firmware record id it carries as "UserID": claimFor() gives it its owner once that user's
// record has been read under that user's sign-in. Nothing is ever sent under a guess.
//
// One record is on the wire at a time. A walk sends the signed-in user's records oldest
// first, each at most once. A record the cloud does not take this time (401, 500, 501, 505
// and up, anything else outside 2xx and 4xx) steps aside: the records behind it go, and it
// is tried again only after every record that has not failed, by this walk or a later one,
// those failed longest ago first (which records failed is kept while the process lives; a new
// start walks the stored order again), so the cloud may receive records in another order than
// they were made. A walk ends once kMostFailuresPerWalk records were not taken: a cloud that
// fails every record (401 to a token it no longer knows, a broken service) gets that many
// posts per trigger, not the whole queue. A failure that is no answer about the record (no reply at all, a time-out,
// 408, 429, and 502, 503, 504 from a gateway or a service that is away) ends the walk with
// everything in place. The next trigger (network back, sign-in, a new record, replay())
// starts a new walk. A record the cloud refuses for good (any other 4xx) moves to
// "rejectedAudits" (a JSON array of texts, at most kMaxRejected), with a log line, so it
// neither blocks the queue nor vanishes. "CallApiGetAuditHistory" is posted after every reply
// that arrived.
//
// The suite is the queue's truth. A save of the list that fails is logged and the record is
// not called stored; it stays in the queue in memory and goes out while this process lives,
// and the next save that works stores the whole queue.
//
// Delivery is at least once: a process that ends while a post waits for its reply, a reply
// lost after the cloud stored the record, or Qt's own resend of a request whose connection
// closed before any byte of the reply, each can bring a record to the cloud twice.
//
// Lives on the GUI thread, like the globals it reads.
class AuditDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPending = 100;
    static constexpr int kMaxRejected = 100;
    // A few, so that one record the cloud cannot take, or two, still let the others through.
    static constexpr int kMostFailuresPerWalk = 3;
    static constexpr const char* kPath = "/api/Pel/SetPelAuditHistory";
    static constexpr const char* kRejectedKey = "rejectedAudits";

    // A waiting record and the address of the user it was made for (empty: no owner yet).
    struct Entry
    {
        QString owner;
        QString record;
        bool operator==(const Entry&) const = default;
    };

    static AuditDelivery& shared();

    // A new record made for `owner`: stored at the tail of the queue, then the queue is sent
    // when it can be.
    void deliver(const QString& record, const QString& owner);

    // Sends the signed-in user's waiting records, oldest first, when the network is up.
    void replay();

    // The firmware record `userRecordId` was read under the sign-in of `owner`: the records
    // without an owner that carry that id become `owner`'s, and are sent when they can be.
    void claimFor(const QString& userRecordId, const QString& owner);

    // The address of the user whose sign-in holds the token; empty while nobody is signed in.
    static QString signedInUser();

    QStringList pending() const;  // the waiting record texts, oldest first
    QList<Entry> pendingEntries() const;
    QStringList rejected() const;
    bool isSending() const { return m_onTheWire.has_value(); }

    // Forgets what only memory holds, as a new start would; the next use reads the suite.
    void reloadForTesting();

private:
    AuditDelivery();
    // Why the queue cannot go out now; empty when it can.
    static QString whyNotNow();
    void load() const;
    bool store(const QString& context);
    void startWalk();
    void sendNext();
    qsizetype nextIndex() const;
    void handleReply(const Entry& sent, const CallResult<HttpReply>& reply);

    mutable QList<Entry> m_queue;    // oldest first; what "pendingAudits" holds once saved
    mutable QStringList m_rejected;  // what "rejectedAudits" holds once saved
    QList<Entry> m_heldBack;         // not taken by the cloud in this walk
    QList<Entry> m_steppedAside;     // not taken since this process started; failed longest ago first
    int m_failuresThisWalk = 0;
    std::optional<Entry> m_onTheWire;
    bool m_unsaved = false;          // the last save failed: memory holds more than the suite
    bool m_wireDropped = false;      // the bound dropped the record on the wire
    bool m_triggeredWhileSending = false;
};
