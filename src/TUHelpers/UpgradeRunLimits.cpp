#include "TUHelpers/UpgradeRunLimits.h"

#include "TUAppdelegate/Globals.h"

namespace UpgradeRunLimits {

namespace {
constexpr const char* kRunLimitSetting = "upgradeRunLimitSeconds";
constexpr std::chrono::seconds kDefaultRunLimit{600};
} // namespace

std::chrono::seconds runLimit()
{
    bool ok = false;
    const int value = defaults.object(QString::fromLatin1(kRunLimitSetting)).toInt(&ok);
    return ok && value > 0 ? std::chrono::seconds(value) : kDefaultRunLimit;
}

std::chrono::seconds signInNeededForARun()
{
    return runLimit() + kWriteAllowance;
}

} // namespace UpgradeRunLimits
