#pragma once

// The five conditions the start button checks, in order, before the quiz or the upgrade is
// embedded, and what the upgrade panel's start button is titled from the user's quiz state.

#include <QString>

#include <optional>

namespace StartGates {

enum class Gate { none, transmitterInactive, reviewNotConfirmed, offline, batteryLow, serialMismatch };

struct Conditions
{
    bool transmitterActive = false;
    bool reviewConfirmed = false;
    bool internet = false;
    bool batteryOk = false;
    std::optional<QString> serialFromTx;
    std::optional<QString> serialFromCloud;
};

// The first gate that fails, or none. The serial gate holds only for two non-empty, equal
// serials: an unidentified transmitter is never flashed.
Gate firstFailing(const Conditions& conditions);

// A serial that is empty counts as absent.
std::optional<QString> knownSerial(const std::optional<QString>& serial);

// The catalogue code of a gate's message.
QString messageCode(Gate gate);

// The start button's title for the quiz state: "Start Transmitter Upgrade" without a quiz,
// else by the offer's quiz status (compared in lower case). A status it does not know, or
// none, asks for the quiz: the upgrade is offered only to a user known to have passed it.
QString startButtonTitle(bool quizListEmpty, const std::optional<QString>& quizStatus);

// The title speaks of the quiz: the start button opens the quiz, else the upgrade.
bool titleOpensQuiz(const QString& title);

} // namespace StartGates
