#include "TUHelpers/AuditDelivery.h"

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
#include <QStringDecoder>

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

enum class Outcome { Delivered, Refused, TryAgain };

// A 4xx says the cloud will never take this record, except those that name a passing state:
// an expired sign-in (401), a slow request (408), too many requests (429).
Outcome outcomeOf(const CallResult<HttpReply>& result)
{
    if (!result)
        return Outcome::TryAgain;
    const int status = result.value().status;
    if (result.value().isSuccess())
        return Outcome::Delivered;
    if (status >= 400 && status < 500 && status != 401 && status != 408 && status != 429)
        return Outcome::Refused;
    return Outcome::TryAgain;
}

// The stored list; an older version kept one record text under the key.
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

QVariant storedForm(const QStringList& records)
{
    if (records.isEmpty())
        return {};  // removes the key
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(records)).toJson(QJsonDocument::Compact));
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

QString AuditDelivery::whyNotNow()
{
    if (!hostApiUrl || hostApiUrl->isEmpty())
        return QStringLiteral("no cloud address");
    if (!g_accessToken || g_accessToken->isEmpty())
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
    m_queue = recordsIn(pendingKey());
    m_rejected = recordsIn(rejectedKey());
}

void AuditDelivery::reloadForTesting()
{
    m_unsaved = false;
}

QStringList AuditDelivery::pending() const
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
    m_unsaved = !defaults.apply({{pendingKey(), storedForm(m_queue)}, {rejectedKey(), storedForm(m_rejected)}});
    if (!m_unsaved)
        return true;
    Logger::log(QStringLiteral("Audit records could not be saved (%1): %2").arg(context, defaults.lastError()));
    return false;
}

void AuditDelivery::deliver(const QString& record)
{
    load();
    m_queue.append(record);
    while (m_queue.size() > kMaxPending) {
        // The record on the wire may be the one that goes; its reply must then remove nothing.
        if (m_sending && !m_headDropped)
            m_headDropped = true;
        m_queue.removeFirst();
        Logger::log(QStringLiteral("Pending audit records: the list holds %1, the oldest record was dropped")
                        .arg(kMaxPending));
    }
    if (store(QStringLiteral("new record")))
        Logger::log(QStringLiteral("Audit record stored; %1 waiting").arg(m_queue.size()));
    else
        Logger::log(QStringLiteral("Audit record not stored, held in memory only; %1 waiting").arg(m_queue.size()));
    sendHead();
}

void AuditDelivery::replay()
{
    load();
    if (!m_queue.isEmpty() && !m_sending)
        Logger::log(QStringLiteral("Sending %1 pending audit records").arg(m_queue.size()));
    sendHead();
}

void AuditDelivery::sendHead()
{
    if (m_sending) {
        // The walk goes on by itself after a 2xx or a refusal; after a failure this asks for
        // one more try (a sign-in during the post brings a new token).
        m_triggeredWhileSending = true;
        return;
    }
    load();
    if (m_queue.isEmpty())
        return;
    const QString why = whyNotNow();
    if (!why.isEmpty()) {
        Logger::log(QStringLiteral("%1 audit records wait (%2)").arg(m_queue.size()).arg(why));
        return;
    }

    const QString record = m_queue.first();
    // The session sends it only to https or loopback; anywhere else the post is refused
    // before it leaves and the record waits.
    QString notSent;
    std::optional<HttpRequest> request = CloudRequest::make(
        CloudRequest::authorized("POST", QLatin1String(kPath), CloudRequest::kJson, record.toUtf8()), &notSent);
    if (!request) {
        Logger::log(QStringLiteral("%1 audit records wait (%2)").arg(m_queue.size()).arg(notSent));
        return;
    }
    m_sending = true;
    CloudRequest::send(std::move(*request), this, [this, record](const CallResult<HttpReply>& result) {
        StandardOutput::printLine(QStringLiteral("SetPelAuditHistory: ") + describe(result)
                                  + (result ? QLatin1Char(' ') + bodyText(result.value().body) : QString()));
        handleReply(record, result);
    });
}

void AuditDelivery::handleReply(const QString& record, const CallResult<HttpReply>& reply)
{
    m_sending = false;
    load();
    const bool headIsThisRecord =
        !std::exchange(m_headDropped, false) && !m_queue.isEmpty() && m_queue.first() == record;
    const bool triggered = std::exchange(m_triggeredWhileSending, false);
    const Outcome outcome = outcomeOf(reply);
    switch (outcome) {
    case Outcome::Delivered:
        if (headIsThisRecord) {
            m_queue.removeFirst();
            store(QStringLiteral("record delivered"));
        }
        Logger::log(QStringLiteral("Audit record delivered (%1); %2 waiting").arg(describe(reply)).arg(m_queue.size()));
        break;
    case Outcome::Refused:
        if (headIsThisRecord) {
            m_queue.removeFirst();
            m_rejected.append(record);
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
    case Outcome::TryAgain:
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

    if (outcome != Outcome::TryAgain || triggered)
        sendHead();
}
