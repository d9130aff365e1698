#pragma once
// Where the machine's power comes from: on battery or not. Read from the kernel's power-supply
// folder (/sys/class/power_supply); UPower, where it runs, is asked over the system bus first.

#include <memory>
#include <string>

namespace vorlgl {

/// True when the power-supply folder AFolder (laid out as /sys/class/power_supply: a folder per
/// supply with its "type", "online", "scope" and "status" files) shows the machine on battery: no
/// line supply (Mains, USB and its kinds) online, and a battery of the system (not a device's,
/// such as a mouse's) discharging. A missing or unreadable folder is not on battery.
bool PowerSupplyFolderOnBattery(const std::string& AFolder);

/// The folder the saver reads: VORLGL_POWER_SUPPLY_DIR when set (tests), else /sys/class/power_supply.
std::string PowerSupplyFolder();

class TDBusConnection;

/// Whether the machine runs on battery, asked afresh each time: UPower's OnBattery property on the
/// system bus while UPower answers (within a quarter of a second), else the power-supply folder.
/// Keeps one connection to the system bus, made on first use; without a system bus (or libdbus)
/// only the folder is read.
class TPowerSource {
public:
    TPowerSource();
    ~TPowerSource();
    TPowerSource(const TPowerSource&) = delete;
    TPowerSource& operator=(const TPowerSource&) = delete;

    bool OnBattery();
    /// Where the last answer came from: true for UPower, false for the folder.
    bool AnsweredByUPower() const { return FAnsweredByUPower; }

private:
    std::unique_ptr<TDBusConnection> FBus;
    bool FBusTried = false;
    bool FAnsweredByUPower = false;
};

} // namespace vorlgl
