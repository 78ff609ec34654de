#include "TUHelpers/AuditDelivery.h"

#include "TUHelpers/AuditRecord.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace {

QString pendingKey()
{
    return QLatin1String(DefaultsKeys::kPendingAudits);
}

QString rejectedKey()
{
    return QLatin1String(AuditDelivery::kRejectedKey);
}

// One line of the reply: an error page would otherwise fill the terminal.
QString bodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("(%1 bytes, not UTF-8 text)").arg(body.size());
    const QString line = text.simplified();
    return line.size() > 300 ? line.left(300) + QStringLiteral("...") : line;
}

QString describe(const CallResult<HttpReply>& reply)
{
    return reply ? QStringLiteral("HTTP %1").arg(reply.value().status) : reply.error().text();
}

enum class Outcome { Delivered, Refused, NotTaken, Stopped };

// A 4xx says the cloud will never take this record, except those that name a passing state:
// an expired sign-in (401), a slow request (408), too many requests (429). No reply, 408, 429
// and a gateway's or an absent service's 502, 503 and 504 say nothing about the record
// itself: the records behind it would fare no better now.
Outcome outcomeOf(const CallResult<HttpReply>& result)
{
    if (!result)
        return Outcome::Stopped;
    const int status = result.value().status;
    if (result.value().isSuccess())
        return Outcome::Delivered;
    if (status == 408 || status == 429 || status == 502 || status == 503 || status == 504)
        return Outcome::Stopped;
    if (status >= 400 && status < 500 && status != 401)
        return Outcome::Refused;
    return Outcome::NotTaken;
}

// An address is one account whatever the case of its letters.
bool sameUser(const QString& owner, const QString& user)
{
    return !owner.isEmpty() && owner.compare(user, Qt::CaseInsensitive) == 0;
}

// The stored texts; an older version kept one record text under the key.
QStringList recordsIn(const QString& key)
{
    const std::optional<QString> text = defaults.string(key);
    if (!text || text->isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return {*text};
    QStringList records;
    for (const QJsonValue& value : document.array())
        if (value.isString())
            records.append(value.toString());
    return records;
}

QVariant storedForm(const QJsonArray& array)
{
    if (array.isEmpty())
        return {};  // removes the key
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The stored queue: a bare text has no owner (every entry of an earlier version).
QList<AuditDelivery::Entry> entriesIn(const QString& key)
{
    const std::optional<QString> text = defaults.string(key);
    if (!text || text->isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return {{QString(), *text}};
    QList<AuditDelivery::Entry> entries;
    for (const QJsonValue& value : document.array()) {
        if (value.isString()) {
            entries.append({QString(), value.toString()});
        } else if (value.isObject() && value[QLatin1String("record")].isString()) {
            entries.append({value[QLatin1String("owner")].toString(), value[QLatin1String("record")].toString()});
        } else {
            Logger::log(QStringLiteral("Pending audit records: an entry that is no record was left out"));
        }
    }
    return entries;
}

QJsonArray arrayOf(const QList<AuditDelivery::Entry>& entries)
{
    QJsonArray array;
    for (const AuditDelivery::Entry& entry : entries) {
        if (entry.owner.isEmpty())
            array.append(entry.record);
        else
            array.append(QJsonObject{{QLatin1String("owner"), entry.owner}, {QLatin1String("record"), entry.record}});
    }
    return array;
}

} // namespace

AuditDelivery& AuditDelivery::shared()
{
    static AuditDelivery* instance = new AuditDelivery;
    return *instance;
}

AuditDelivery::AuditDelivery()
{
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

QString AuditDelivery::signedInUser()
{
    return g_accessToken && !g_accessToken->isEmpty() ? g_loggedInUser.value_or(QString()) : QString();
}

QString AuditDelivery::whyNotNow()
{
    if (!hostApiUrl || hostApiUrl->isEmpty())
        return QStringLiteral("no cloud address");
    if (signedInUser().isEmpty())
        return QStringLiteral("not signed in");
    if (!NetworkReachability::shared().isReachable())
        return QStringLiteral("offline");
    return {};
}

void AuditDelivery::load() const
{
    // The suite is the truth, unless the last save failed: memory then holds more than it.
    if (m_unsaved)
        return;
    m_queue = entriesIn(pendingKey());
    m_rejected = recordsIn(rejectedKey());
}

void AuditDelivery::reloadForTesting()
{
    m_unsaved = false;
    m_steppedAside.clear();
}

QStringList AuditDelivery::pending() const
{
    QStringList records;
    for (const Entry& entry : pendingEntries())
        records.append(entry.record);
    return records;
}

QList<AuditDelivery::Entry> AuditDelivery::pendingEntries() const
{
    load();
    return m_queue;
}

QStringList AuditDelivery::rejected() const
{
    load();
    return m_rejected;
}

bool AuditDelivery::store(const QString& context)
{
    m_unsaved = !defaults.apply({{pendingKey(), storedForm(arrayOf(m_queue))},
                                 {rejectedKey(), storedForm(QJsonArray::fromStringList(m_rejected))}});
    if (!m_unsaved)
        return true;
    Logger::log(QStringLiteral("Audit records could not be saved (%1): %2").arg(context, defaults.lastError()));
    return false;
}

void AuditDelivery::deliver(const QString& record, const QString& owner)
{
    load();
    m_queue.append({owner, record});
    while (m_queue.size() > kMaxPending) {
        // The record on the wire may be the one that goes; its reply must then remove nothing.
        if (m_onTheWire && m_queue.first() == *m_onTheWire)
            m_wireDropped = true;
        m_queue.removeFirst();
        Logger::log(QStringLiteral("Pending audit records: the list holds %1, the oldest record was dropped")
                        .arg(kMaxPending));
    }
    if (store(QStringLiteral("new record")))
        Logger::log(QStringLiteral("Audit record stored; %1 waiting").arg(m_queue.size()));
    else
        Logger::log(QStringLiteral("Audit record not stored, held in memory only; %1 waiting").arg(m_queue.size()));
    // A walk under way takes the new record in its turn.
    if (!m_onTheWire)
        startWalk();
}

void AuditDelivery::replay()
{
    if (m_onTheWire) {
        // After a failure of the post under way this asks for one more walk (a sign-in during
        // the post brings a new token).
        m_triggeredWhileSending = true;
        return;
    }
    load();
    if (!m_queue.isEmpty())
        Logger::log(QStringLiteral("Sending pending audit records (%1 waiting)").arg(m_queue.size()));
    startWalk();
}

void AuditDelivery::claimFor(const QString& userRecordId, const QString& owner)
{
    if (userRecordId.isEmpty() || owner.isEmpty())
        return;
    load();
    int claimed = 0;
    for (Entry& entry : m_queue) {
        if (entry.owner.isEmpty() && AuditRecord::carriesUserId(entry.record, userRecordId)) {
            entry.owner = owner;
            ++claimed;
        }
    }
    if (claimed == 0)
        return;
    store(QStringLiteral("owner found"));
    Logger::log(QStringLiteral("%1 audit records without an owner belong to the signed-in user").arg(claimed));
    replay();
}

void AuditDelivery::startWalk()
{
    load();
    m_heldBack.clear();
    m_steppedAside.removeIf([this](const Entry& entry) { return !m_queue.contains(entry); });
    m_failuresThisWalk = 0;
    m_triggeredWhileSending = false;
    sendNext();
}

qsizetype AuditDelivery::nextIndex() const
{
    const QString user = signedInUser();
    const auto due = [this, &user](const Entry& entry) {
        return sameUser(entry.owner, user) && !m_heldBack.contains(entry);
    };
    // Those the cloud has not failed yet first, then those it has: a record it cannot take
    // holds up no other.
    for (qsizetype i = 0; i < m_queue.size(); ++i)
        if (due(m_queue.at(i)) && !m_steppedAside.contains(m_queue.at(i)))
            return i;
    // Those it failed longest ago first: a few it keeps failing hold up no other it failed.
    for (const Entry& entry : m_steppedAside)
        if (due(entry))
            if (const qsizetype i = m_queue.indexOf(entry); i >= 0)
                return i;
    return -1;
}

void AuditDelivery::sendNext()
{
    load();
    if (m_queue.isEmpty())
        return;
    const QString why = whyNotNow();
    if (!why.isEmpty()) {
        Logger::log(QStringLiteral("%1 audit records wait (%2)").arg(m_queue.size()).arg(why));
        return;
    }
    const qsizetype index = nextIndex();
    if (index < 0) {
        if (std::exchange(m_triggeredWhileSending, false)) {
            startWalk();
            return;
        }
        const qsizetype others =
            std::count_if(m_queue.cbegin(), m_queue.cend(), [](const Entry& e) { return !sameUser(e.owner, signedInUser()); });
        Logger::log(QStringLiteral("%1 audit records wait (%2 for another sign-in, %3 not taken by the cloud this time)")
                        .arg(m_queue.size())
                        .arg(others)
                        .arg(m_queue.size() - others));
        return;
    }

    const Entry entry = m_queue.at(index);
    // The session sends it only to https or loopback; anywhere else the post is refused
    // before it leaves and the record waits.
    QString notSent;
    std::optional<HttpRequest> request = CloudRequest::make(
        CloudRequest::authorized("POST", QLatin1String(kPath), CloudRequest::kJson, entry.record.toUtf8()), &notSent);
    if (!request) {
        Logger::log(QStringLiteral("%1 audit records wait (%2)").arg(m_queue.size()).arg(notSent));
        return;
    }
    m_onTheWire = entry;
    CloudRequest::send(std::move(*request), this, [this, entry](const CallResult<HttpReply>& result) {
        StandardOutput::printLine(QStringLiteral("SetPelAuditHistory: ") + describe(result)
                                  + (result ? QLatin1Char(' ') + bodyText(result.value().body) : QString()));
        handleReply(entry, result);
    });
}

void AuditDelivery::handleReply(const Entry& sent, const CallResult<HttpReply>& reply)
{
    m_onTheWire.reset();
    load();
    const qsizetype index = std::exchange(m_wireDropped, false) ? -1 : m_queue.indexOf(sent);
    const Outcome outcome = outcomeOf(reply);
    switch (outcome) {
    case Outcome::Delivered:
        m_steppedAside.removeAll(sent);
        if (index >= 0) {
            m_queue.removeAt(index);
            store(QStringLiteral("record delivered"));
        }
        Logger::log(QStringLiteral("Audit record delivered (%1); %2 waiting").arg(describe(reply)).arg(m_queue.size()));
        break;
    case Outcome::Refused:
        m_steppedAside.removeAll(sent);
        if (index >= 0) {
            m_queue.removeAt(index);
            m_rejected.append(sent.record);
            while (m_rejected.size() > kMaxRejected) {
                m_rejected.removeFirst();
                Logger::log(QStringLiteral("Refused audit records: the list holds %1, the oldest record was dropped")
                                .arg(kMaxRejected));
            }
            store(QStringLiteral("record refused"));
        }
        Logger::log(QStringLiteral("Audit record refused by the cloud (%1), moved to %2 (%3 there); %4 waiting")
                        .arg(describe(reply), rejectedKey())
                        .arg(m_rejected.size())
                        .arg(m_queue.size()));
        break;
    case Outcome::NotTaken:
        m_heldBack.append(sent);
        m_steppedAside.removeAll(sent);
        m_steppedAside.append(sent);
        ++m_failuresThisWalk;
        Logger::log(QStringLiteral("Audit record not taken (%1), tried again later; the next ones go; %2 waiting")
                        .arg(describe(reply))
                        .arg(m_queue.size()));
        break;
    case Outcome::Stopped:
        Logger::log(QStringLiteral("Sending audit records stopped (%1); %2 waiting").arg(describe(reply)).arg(m_queue.size()));
        break;
    }

    // The internet query only when the network is gone or the connection was lost; its
    // answer is not used, it leaves its trace line.
    if (reply)
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetAuditHistory"));
    else if (reply.error().kind == CallErrorKind::Offline
             || reply.error().description.startsWith(QLatin1String("RemoteHostClosedError")))
        (void)GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls();

    const bool enough = m_failuresThisWalk >= kMostFailuresPerWalk;
    if (enough && outcome == Outcome::NotTaken)
        Logger::log(QStringLiteral("Sending audit records stopped: %1 not taken by the cloud in this walk; %2 waiting")
                        .arg(m_failuresThisWalk)
                        .arg(m_queue.size()));
    if (outcome != Outcome::Stopped && !enough)
        sendNext();
    else if (std::exchange(m_triggeredWhileSending, false))
        startWalk();
}
