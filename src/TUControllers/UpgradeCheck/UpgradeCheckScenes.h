#pragma once

// Registers the scenes of the upgrade check: the "Upgrade" page, the quiz result alert and
// the three help screens that show where the serial numbers and the insertion date are.
namespace UpgradeCheckScenes {

void registerScenes();

} // namespace UpgradeCheckScenes
