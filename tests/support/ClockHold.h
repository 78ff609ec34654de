#pragma once

// The manual clock of the in-process tests stands still while a simulator has an answer on
// its way. The simulators work in real time and the app waits for them in app time: a clock
// moved on meanwhile runs out a wait that the simulator is about to meet, and the busier the
// machine, the sooner.

#include <QString>

#include <chrono>
#include <functional>

namespace cloudsim {
class CloudSim;
}
namespace txsim {
class TxSim;
}

namespace ClockHold {

// The fixtures make each simulator known here as they make it; one that is gone drops out.
void watch(const cloudsim::CloudSim& cloud);
void watch(const txsim::TxSim& transmitter);

// What is on its way now ("a cloud answer", "a transmitter answer"); empty when nothing is.
// An answer kept back on purpose (held, silent or stalled mid-body in the cloud, a silent
// transmitter) is not on its way; nor is a programmer run, which the app's watchdogs may end.
QString onItsWay();

// Lets the event loop run until nothing is on its way or `done` holds. An answer the
// transmitter has written is then the host's to take: Clock::advance turns the event loop
// before any timer falls due. A simulator still at it after `guard` of real time is broken: a
// warning says what it owes, and false lets the caller move the clock on all the same.
bool settle(const std::function<bool()>& done, std::chrono::milliseconds guard = std::chrono::seconds(10));

} // namespace ClockHold
