/*
 * Tracks the simulators the fixtures make and tells whether one of them owes an answer. Each
 * simulator is held as a QPointer in a function-local list, so a destroyed one reads as null and
 * is skipped, and watch() prunes such entries before appending. settle() turns the event loop
 * through QTest::qWaitFor until the caller's condition holds or nothing is owed, and on timeout it
 * warns with what onItsWay() names.
 */
#include "ClockHold.h"

#include "CloudSim.h"
#include "TxSim.h"
#include "platform/HttpSession.h"

#include <QList>
#include <QPointer>
#include <QTest>

namespace ClockHold {

namespace {

QList<QPointer<const cloudsim::CloudSim>>& clouds()
{
    static QList<QPointer<const cloudsim::CloudSim>> watched;
    return watched;
}

QList<QPointer<const txsim::TxSim>>& transmitters()
{
    static QList<QPointer<const txsim::TxSim>> watched;
    return watched;
}

bool cloudAnswerOnItsWay()
{
    // The app's requests that no simulator keeps waiting are being answered.
    int kept = 0;
    for (const QPointer<const cloudsim::CloudSim>& cloud : clouds())
        if (cloud)
            kept += cloud->requestsKeptWaiting();
    // With three requests in flight and two held by live clouds, 3 > 2 and an answer is owed; held
    // requests alone never make one.
    return HttpSession::shared().inFlight() > kept;
}

bool transmitterAnswerOnItsWay()
{
    for (const QPointer<const txsim::TxSim>& transmitter : transmitters())
        if (transmitter && transmitter->isAnswering())
            return true;
    return false;
}

} // namespace

void watch(const cloudsim::CloudSim& cloud)
{
    clouds().removeAll(nullptr);
    clouds().append(&cloud);
}

void watch(const txsim::TxSim& transmitter)
{
    transmitters().removeAll(nullptr);
    transmitters().append(&transmitter);
}

QString onItsWay()
{
    QStringList owed;
    if (cloudAnswerOnItsWay())
        owed.append(QStringLiteral("a cloud answer"));
    if (transmitterAnswerOnItsWay())
        owed.append(QStringLiteral("a transmitter answer"));
    return owed.join(QStringLiteral(" and "));
}

bool settle(const std::function<bool()>& done, std::chrono::milliseconds guard)
{
    const auto atRest = [&done] { return done() || (!cloudAnswerOnItsWay() && !transmitterAnswerOnItsWay()); };
    if (QTest::qWaitFor(atRest, int(guard.count())))
        return true;
    qWarning("ClockHold: %s still on its way after %lld ms of real time; the clock moves on", qPrintable(onItsWay()),
             static_cast<long long>(guard.count()));
    return false;
}

} // namespace ClockHold
