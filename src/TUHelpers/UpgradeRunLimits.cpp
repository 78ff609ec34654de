/*
 * Reads the upgrade run limit in seconds from the defaults; zero, negative or non-numeric values
 * give kDefaultRunLimit.
 */
#include "TUHelpers/UpgradeRunLimits.h"

#include "TUAppdelegate/Globals.h"

namespace UpgradeRunLimits {

std::chrono::seconds runLimit()
{
    bool ok = false;
    const int value = defaults.object(QString::fromLatin1(kRunLimitSetting)).toInt(&ok);
    return ok && value > 0 ? std::chrono::seconds(value) : kDefaultRunLimit;
}

} // namespace UpgradeRunLimits
