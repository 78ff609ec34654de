#pragma once

#include <chrono>

// How long an upgrade run may take, and so how much of a sign-in it needs when it starts: every
// call of the run, its read-back included, carries the sign-in's token, and a token that expires
// after the write leaves a written transmitter that cannot be confirmed.
namespace UpgradeRunLimits {

// The run's own limit, from the defaults key "upgradeRunLimitSeconds" (600 s when unset or not
// a positive number). It counts the run from its start to its read-back, but not the write.
std::chrono::seconds runLimit();

// An honest write, an erase and the download with its progress, takes a minute or two; the
// run's limit leaves it out, so the sign-in needs this much more.
inline constexpr std::chrono::seconds kWriteAllowance{300};

// The least a sign-in must have left for a run to start: the run's limit and the write's.
std::chrono::seconds signInNeededForARun();

} // namespace UpgradeRunLimits
