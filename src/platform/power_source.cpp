#include "platform/power_source.h"

#include "platform/dbus/dbus_connection.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <vector>

namespace vorlgl {

namespace {

// The first line of a supply's attribute file, empty when it has none.
std::string ReadAttribute(const std::string& ASupply, const char* AName) {
    std::ifstream file(ASupply + "/" + AName);
    std::string line;
    std::getline(file, line);
    return line;
}

std::vector<std::string> SupplyFolders(const std::string& AFolder) {
    std::vector<std::string> supplies;
    DIR* dir = opendir(AFolder.c_str());
    if (!dir)
        return supplies;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            supplies.push_back(AFolder + "/" + name);
    }
    closedir(dir);
    return supplies;
}

} // namespace

bool PowerSupplyFolderOnBattery(const std::string& AFolder) {
    bool discharging = false;
    for (const std::string& supply : SupplyFolders(AFolder)) {
        const std::string type = ReadAttribute(supply, "type");
        if (type == "Battery") {
            // A wireless mouse's or keyboard's battery says nothing about the machine's power.
            if (ReadAttribute(supply, "scope") != "Device" &&
                ReadAttribute(supply, "status") == "Discharging")
                discharging = true;
        } else if (!type.empty() && ReadAttribute(supply, "online") == "1") {
            return false; // Mains, USB, USB_C, USB_PD, ...: on line power
        }
    }
    return discharging;
}

std::string PowerSupplyFolder() {
    const char* folder = std::getenv("VORLGL_POWER_SUPPLY_DIR");
    return folder && *folder ? folder : "/sys/class/power_supply";
}

namespace {

// UPower answers from memory; a bus that takes longer is not worth stalling the frames for.
constexpr int kUPowerDeadlineMs = 250;

const TDBusMethod kUPowerOnBattery{"org.freedesktop.UPower", "/org/freedesktop/UPower",
                                   "org.freedesktop.DBus.Properties", "Get"};

} // namespace

TPowerSource::TPowerSource() = default;

TPowerSource::~TPowerSource() = default;

bool TPowerSource::OnBattery() {
    FAnsweredByUPower = false;
    if (!FBusTried) {
        FBusTried = true;
        try {
            FBus = std::make_unique<TDBusConnection>(TDBusBus::dbSystem,
                                                     TDBusDeadline::After(kUPowerDeadlineMs));
        } catch (const EDBusError&) {
            // No system bus (a container, a test): the folder alone tells.
        }
    }
    if (FBus) {
        try {
            const TDBusMessageData answer =
                FBus->Call(kUPowerOnBattery,
                           {TDBusValue::String("org.freedesktop.UPower"), TDBusValue::String("OnBattery")},
                           TDBusDeadline::After(kUPowerDeadlineMs));
            const bool onBattery = answer.Argument(0, 'v').VariantContent().AsBool();
            FAnsweredByUPower = true;
            return onBattery;
        } catch (const EDBusError& e) {
            // UPower not running answers with an error and may start later; a bus that went away or
            // hangs is given up.
            if (e.Kind() != TDBusFailure::dfErrorReply)
                FBus.reset();
        }
    }
    return PowerSupplyFolderOnBattery(PowerSupplyFolder());
}

} // namespace vorlgl
