#include "platform/power_source.h"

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

bool MachineOnBattery() {
    return PowerSupplyFolderOnBattery(PowerSupplyFolder());
}

} // namespace vorlgl
