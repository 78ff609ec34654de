#pragma once

#include <QList>
#include <QString>

#include <optional>

// The machine's batteries, from the kernel's power-supply class folder: entries whose
// "type" is "Battery" and whose "scope" is not "Device" (a mouse or headset battery
// does not power the computer), in name order (BAT0 before BAT1).
namespace Battery {

struct PowerSource
{
    QString name;
    // Charge in percent: "capacity", else energy_now/energy_full or
    // charge_now/charge_full; none when the kernel gives none of them.
    std::optional<int> capacity;
};

QList<PowerSource> systemBatteries();

// "/sys/class/power_supply" unless a test points it elsewhere.
QString powerSupplyFolder();
void setPowerSupplyFolder(const QString& folder);

} // namespace Battery
