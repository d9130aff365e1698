// Reading a power-supply folder laid out as /sys/class/power_supply, on fake folders.
#include "platform/power_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vorlgl {
namespace {

/// One supply: its folder name and attribute files.
struct Supply {
    const char* Name;
    std::map<std::string, std::string> Attributes;
};

// Name becomes the last part of the test's name, so it has to be unique in kCases and hold only
// letters, digits and underscores.
struct PowerCase {
    const char* Name;
    std::vector<Supply> Supplies;
    bool OnBattery;
};

const Supply kMainsOnline{"AC", {{"type", "Mains"}, {"online", "1"}}};
const Supply kMainsOffline{"AC", {{"type", "Mains"}, {"online", "0"}}};
const Supply kDischarging{"BAT0", {{"type", "Battery"}, {"scope", "System"}, {"status", "Discharging"}}};
const Supply kCharging{"BAT0", {{"type", "Battery"}, {"status", "Charging"}}};
const Supply kFull{"BAT0", {{"type", "Battery"}, {"status", "Full"}}};
// Same type and status as kDischarging but another scope: beside kMainsOffline the two expect
// opposite answers, so the scope has to be read.
const Supply kMouseDischarging{"hidpp_battery_0",
                               {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}};
const Supply kUsbCOnline{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}};

// With the mains offline, a discharging battery gives true; adding an online USB supply to the
// same two turns the answer to false.
const PowerCase kCases[] = {
    {"NoSuppliesADesktop", {}, false},
    {"MainsOnlineBatteryCharging", {kMainsOnline, kCharging}, false},
    {"MainsOfflineBatteryDischarging", {kMainsOffline, kDischarging}, true},
    {"BatteryDischargingWithoutAMainsEntry", {kDischarging}, true},
    {"BatteryFullOnMains", {kMainsOnline, kFull}, false},
    {"DischargingButUsbCOnline", {kMainsOffline, kUsbCOnline, kDischarging}, false},
    {"OnlyAMouseBatteryDischarging", {kMainsOffline, kMouseDischarging}, false},
    {"MainsOfflineBatteryFullIsNotDraining", {kMainsOffline, kFull}, false},
};

class PowerSupplyFolder : public testing::TestWithParam<PowerCase> {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template is a writable array; each case gets a
        // new folder of its own.
        char templ[] = "/tmp/vorlgl-power-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        FFolder = templ;
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }
    void Write(const Supply& ASupply) {
        const std::string folder = FFolder + "/" + ASupply.Name;
        mkdir(folder.c_str(), 0755);
        // Each value ends in a newline, as the kernel's attribute files do, so the reader has to
        // recognise "Mains" or "1" with the newline behind it.
        for (const auto& [name, value] : ASupply.Attributes)
            std::ofstream(folder + "/" + name) << value << "\n";
    }
    std::string FFolder;
};

TEST_P(PowerSupplyFolder, TellsWhetherTheMachineRunsOnBattery) {
    for (const Supply& supply : GetParam().Supplies)
        Write(supply);
    EXPECT_EQ(PowerSupplyFolderOnBattery(FFolder), GetParam().OnBattery);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerSupplyFolder, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PowerCase>& AInfo) { return AInfo.param.Name; });

// Unlike the case without supplies, where the folder exists and is empty, here there is no folder
// to open.
TEST(PowerSupplyFolderMissing, IsNotOnBattery) {
    EXPECT_FALSE(PowerSupplyFolderOnBattery("/nonexistent/power_supply"));
}

} // namespace
} // namespace vorlgl
