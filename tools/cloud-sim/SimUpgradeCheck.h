#pragma once

// The cloud as the upgrade check meets it, one case at a time: the upgrade offer for the
// simulator's transmitter and the quiz that goes with it (data/upgrade-check/), and release
// notes long enough to need scrolling. Each call replaces the routes it names.

#include <QString>

namespace cloudsim {

class CloudSim;

enum class UpgradeCase {
    noOffer,       // the transmitter's firmware is current
    offer,         // an upgrade without a quiz
    quizRequired,  // an upgrade whose quiz was not started
    quizBegun,     // an upgrade whose quiz is in progress
    quizPassed,    // an upgrade whose quiz was passed
};

// The case's name as the command line and the tests spell it ("no-offer", "quiz-begun", ...).
QString upgradeCaseName(UpgradeCase which);
bool upgradeCaseFromName(const QString& name, UpgradeCase* which);

void serveUpgradeCase(CloudSim& sim, UpgradeCase which);
// Release notes of 12 sections with 10 lines each.
void serveLongReleaseNotes(CloudSim& sim);

} // namespace cloudsim
