#include "TUHelpers/AuditDelivery.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/GlobalManager.h"
#include "platform/HttpSession.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {

QString pendingKey()
{
    return QLatin1String(DefaultsKeys::kPendingAudits);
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

QString describe(const HttpReply& reply)
{
    return reply.arrived() ? QStringLiteral("HTTP %1").arg(reply.status)
                           : httpErrorKindName(reply.error) + QStringLiteral(": ") + reply.errorText;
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

void AuditDelivery::deliver(const QString& record)
{
    const QString why = whyNotNow();
    if (!why.isEmpty()) {
        keep(record, why);
        return;
    }
    post(record, [this, record](const HttpReply& reply) {
        if (reply.isSuccess())
            Logger::log(QStringLiteral("Audit record delivered (%1)").arg(describe(reply)));
        else
            keep(record, describe(reply));
    });
}

void AuditDelivery::post(const QString& record, std::function<void(const HttpReply&)> done)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(*hostApiUrl + QLatin1String(kPath));
    request.addHeader("Content-Type", "application/json");
    // The session sends it only to https or loopback; anywhere else the post is refused
    // before it leaves and the record stays pending.
    request.addHeader("Authorization", "Bearer " + g_accessToken->toUtf8());
    request.body = record.toUtf8();
    HttpSession::shared().send(std::move(request), this, [done = std::move(done)](const HttpReply& reply) {
        StandardOutput::printLine(QStringLiteral("SetPelAuditHistory: ") + describe(reply)
                                  + (reply.arrived() ? QLatin1Char(' ') + bodyText(reply.body) : QString()));
        done(reply);
        if (reply.arrived())
            NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetAuditHistory"));
        else
            GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls();
    });
}

QStringList AuditDelivery::pending() const
{
    const std::optional<QString> text = defaults.string(pendingKey());
    if (!text || text->isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return {*text};  // a lone record text, the key's one-slot form
    QStringList records;
    for (const QJsonValue& value : document.array())
        if (value.isString())
            records.append(value.toString());
    return records;
}

void AuditDelivery::store(const QStringList& records)
{
    if (records.isEmpty())
        defaults.removeObject(pendingKey());
    else
        defaults.set(
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(records)).toJson(QJsonDocument::Compact)),
            pendingKey());
}

void AuditDelivery::keep(const QString& record, const QString& why)
{
    QStringList records = pending();
    records.append(record);
    while (records.size() > kMaxPending) {
        records.removeFirst();
        Logger::log(QStringLiteral("Pending audit records: the list holds %1, the oldest record was dropped")
                        .arg(kMaxPending));
    }
    store(records);
    Logger::log(QStringLiteral("Audit record kept pending (%1); %2 pending").arg(why).arg(records.size()));
}

void AuditDelivery::removeDelivered(const QString& record)
{
    QStringList records = pending();
    const qsizetype at = records.indexOf(record);
    if (at < 0)
        return;
    records.removeAt(at);
    store(records);
}

void AuditDelivery::replay()
{
    if (m_replaying) {
        m_replayAgain = true;
        return;
    }
    const QStringList records = pending();
    if (records.isEmpty())
        return;
    const QString why = whyNotNow();
    if (!why.isEmpty()) {
        Logger::log(QStringLiteral("%1 pending audit records wait (%2)").arg(records.size()).arg(why));
        return;
    }
    Logger::log(QStringLiteral("Sending %1 pending audit records").arg(records.size()));
    m_replaying = true;
    m_walk = records;
    walkFrom(0);
}

void AuditDelivery::walkFrom(int index)
{
    const QStringList now = pending();
    // A record the bound dropped meanwhile is not sent.
    while (index < m_walk.size() && !now.contains(m_walk.at(index)))
        ++index;
    if (index >= m_walk.size()) {
        endWalk();
        return;
    }
    const QString why = whyNotNow();
    if (!why.isEmpty()) {
        Logger::log(QStringLiteral("Sending pending audit records stopped (%1); %2 pending").arg(why).arg(now.size()));
        endWalk();
        return;
    }
    post(m_walk.at(index), [this, index](const HttpReply& reply) {
        if (reply.isSuccess()) {
            removeDelivered(m_walk.at(index));
            Logger::log(QStringLiteral("Pending audit record delivered (%1)").arg(describe(reply)));
        } else {
            Logger::log(QStringLiteral("Pending audit record kept (%1)").arg(describe(reply)));
        }
        if (!reply.arrived()) {
            endWalk();
            return;
        }
        walkFrom(index + 1);
    });
}

void AuditDelivery::endWalk()
{
    m_replaying = false;
    m_walk.clear();
    if (m_replayAgain) {
        m_replayAgain = false;
        replay();
    }
}
