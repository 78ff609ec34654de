#pragma once

#include <chrono>

// How long an upgrade run may take, counted from its start to its read-back, the write left out
// (a write that has started runs to its end). The home screen arms the run's limit with it.
namespace UpgradeRunLimits {

// The defaults key that sets the limit, in seconds.
inline constexpr char kRunLimitSetting[] = "upgradeRunLimitSeconds";
inline constexpr std::chrono::seconds kDefaultRunLimit{600};

// The setting when it holds a positive number, else kDefaultRunLimit.
std::chrono::seconds runLimit();

} // namespace UpgradeRunLimits
