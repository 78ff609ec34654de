#pragma once

#include "TUModels/CallResult.h"

#include <QObject>
#include <QString>
#include <QStringList>

struct HttpReply;

// Takes audit records to the cloud, one at a time and in the order they were made, and loses
// none on the way.
//
// Every record is written to "pendingAudits" of the defaults suite before it is posted (a
// JSON array of record texts, head first, at most kMaxPending: beyond that the oldest goes,
// with a log line) and leaves it only when the cloud answered 2xx. The list is one queue:
// only its head is ever on the wire, a new record goes in behind the waiting ones, and a
// replay walks the same queue. A reply that may heal (no reply at all, a time-out, 401, 408,
// 429, 5xx, anything else outside 2xx and 4xx) stops the walk with the record still at the
// head; the next trigger (network back, sign-in, a new record, replay()) starts it again. A
// record the cloud refuses for good (any other 4xx) moves to "rejectedAudits" (same form and
// bound), with a log line, so it neither blocks the queue nor vanishes.
// "CallApiGetAuditHistory" is posted after every reply that arrived.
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
    static constexpr const char* kPath = "/api/Pel/SetPelAuditHistory";
    static constexpr const char* kRejectedKey = "rejectedAudits";

    static AuditDelivery& shared();

    // A new record: stored at the tail of the queue, then the queue is sent when it can be.
    void deliver(const QString& record);

    // Sends the waiting records, head first, when the user is signed in and the network is up.
    void replay();

    QStringList pending() const;
    QStringList rejected() const;
    bool isSending() const { return m_sending; }

    // Forgets what only memory holds, as a new start would; the next use reads the suite.
    void reloadForTesting();

private:
    AuditDelivery();
    // Why the queue cannot go out now; empty when it can.
    static QString whyNotNow();
    void load() const;
    bool store(const QString& context);
    void sendHead();
    void handleReply(const QString& record, const CallResult<HttpReply>& reply);

    mutable QStringList m_queue;     // head first; what "pendingAudits" holds once saved
    mutable QStringList m_rejected;  // what "rejectedAudits" holds once saved
    bool m_unsaved = false;          // the last save failed: memory holds more than the suite
    bool m_sending = false;          // the head is on the wire
    bool m_headDropped = false;      // the bound dropped the record on the wire
    bool m_triggeredWhileSending = false;
};
