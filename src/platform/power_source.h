#pragma once
// Where the machine's power comes from: on battery or not. Read from the kernel's power-supply
// folder (/sys/class/power_supply); UPower, where it runs, is asked over the system bus first.

#include <string>

namespace vorlgl {

/// True when the power-supply folder AFolder (laid out as /sys/class/power_supply: a folder per
/// supply with its "type", "online", "scope" and "status" files) shows the machine on battery: no
/// line supply (Mains, USB and its kinds) online, and a battery of the system (not a device's,
/// such as a mouse's) discharging. A missing or unreadable folder is not on battery.
bool PowerSupplyFolderOnBattery(const std::string& AFolder);

/// The folder the saver reads: VORLGL_POWER_SUPPLY_DIR when set (tests), else /sys/class/power_supply.
std::string PowerSupplyFolder();

/// Whether the machine runs on battery now, as far as it tells.
bool MachineOnBattery();

} // namespace vorlgl
