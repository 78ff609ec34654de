/*
 * Decides which start condition blocks the upgrade panel's start, maps that gate to a catalogue
 * message code, and picks the start button's title, which titleOpensQuiz later reads to choose
 * between quiz and upgrade. Every function here works only on its arguments.
 */
#include "TUControllers/UpgradeCheck/StartGates.h"

namespace StartGates {

std::optional<QString> knownSerial(const std::optional<QString>& serial)
{
    // Absent and empty serials both become nullopt, so two empty serials never count as equal in
    // firstFailing.
    if (!serial || serial->isEmpty())
        return std::nullopt;
    return serial;
}

Gate firstFailing(const Conditions& conditions)
{
    if (!conditions.transmitterActive)
        return Gate::transmitterInactive;
    if (!conditions.reviewConfirmed)
        return Gate::reviewNotConfirmed;
    if (!conditions.internet)
        return Gate::offline;
    if (!conditions.batteryOk)
        return Gate::batteryLow;
    const std::optional<QString> tx = knownSerial(conditions.serialFromTx);
    // Tx "A12" with cloud "" fails, as the cloud side becomes nullopt; two absent serials fail
    // too, because tx is tested first.
    if (!tx || tx != knownSerial(conditions.serialFromCloud))
        return Gate::serialMismatch;
    return Gate::none;
}

QString messageCode(Gate gate)
{
    switch (gate) {
    case Gate::transmitterInactive:
        return QStringLiteral("5000064");
    case Gate::reviewNotConfirmed:
        return QStringLiteral("5000030");
    case Gate::offline:
        return QStringLiteral("5000025");
    case Gate::batteryLow:
        return QStringLiteral("5000022");
    case Gate::serialMismatch:
        return QStringLiteral("5000023");
    case Gate::none:
        break;
    }
    // Gate::none has no message and yields an empty string.
    return {};
}

QString startButtonTitle(bool quizListEmpty, const std::optional<QString>& quizStatus)
{
    const QString upgrade = QStringLiteral("Start Transmitter Upgrade");
    if (quizListEmpty)
        return upgrade;
    // "Quiz Completed - Fail" lowers to a match and yields "Retake Quiz"; an absent status becomes
    // "" and falls through to "Start Quiz".
    const QString status = quizStatus.value_or(QString()).toLower();
    if (status == u"quiz completed - fail" || status == u"quiz in progress")
        return QStringLiteral("Retake Quiz");
    if (status == u"quiz completed - pass")
        return upgrade;
    // "not started", and a status written otherwise than these: keeping the page's title would
    // open the upgrade on a fresh page for a user whose quiz is not known to be passed.
    return QStringLiteral("Start Quiz");
}

bool titleOpensQuiz(const QString& title)
{
    // "Retake Quiz" and "Start Quiz" open the quiz; "Start Transmitter Upgrade" does not.
    return title.toLower().contains(QLatin1String("quiz"));
}

} // namespace StartGates
