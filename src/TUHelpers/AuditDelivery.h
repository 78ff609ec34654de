#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct HttpReply;

// Takes audit records to the cloud and keeps the ones it could not deliver.
//
// Only a 2xx reply counts as delivered. Any other outcome (not signed in, offline, connection
// lost, time-out, an HTTP refusal such as 401 or 500) keeps the record in "pendingAudits" of
// the defaults suite: a first-in-first-out list of record texts, at most kMaxPending long (the
// oldest goes first, with a log line). The stored text is complete, so a replay needs only the
// cloud address and a token. "CallApiGetAuditHistory" is posted after every reply that arrived.
//
// Delivery is at least once: Qt sends a request again by itself when the connection closes
// before any byte of the reply, and a reply lost after the cloud stored the record leaves it
// pending, so the cloud can receive a record twice.
//
// Lives on the GUI thread, like the globals it reads.
class AuditDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPending = 100;
    static constexpr const char* kPath = "/api/Pel/SetPelAuditHistory";

    static AuditDelivery& shared();

    // A new record: posted now when the user is signed in and the network is up, else kept.
    void deliver(const QString& record);

    // Sends every pending record once, oldest first, and removes each one the cloud took.
    // A record the cloud refused stays in its place and the next one is tried; a transport
    // failure ends the walk, since the rest would fail the same way. A request made while a
    // walk runs starts one more walk after it (a sign-in during the walk brings a new token).
    void replay();

    QStringList pending() const;
    bool isReplaying() const { return m_replaying; }

private:
    AuditDelivery();
    // Why a record cannot go out now; empty when it can.
    static QString whyNotNow();
    void post(const QString& record, std::function<void(const HttpReply&)> done);
    void keep(const QString& record, const QString& why);
    void store(const QStringList& records);
    void removeDelivered(const QString& record);
    void walkFrom(int index);
    void endWalk();

    bool m_replaying = false;
    bool m_replayAgain = false;
    QStringList m_walk;  // the pending records as they were when the walk began
};
