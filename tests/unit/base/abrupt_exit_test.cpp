/*
 * Checks the list of paths to be removed when the process ends abruptly, using real files under a
 * temporary root. The fixture's Register notes each slot it gets, so that TearDown can give them
 * back before it deletes the root. The list lives outside the fixture, so a slot left taken would
 * carry over into the next test.
 */
#include "base/abrupt_exit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorlgl {
namespace {

bool Exists(const std::string& APath) {
    struct stat info;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(APath.c_str(), &info) == 0;
}

class AbruptExit : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorlgl-abrupt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FRoot = pattern;
    }
    void TearDown() override {
        for (int slot : FSlots)
            UnregisterAbruptExitPath(slot);
        const std::string command = "rm -rf '" + FRoot + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    int Register(const std::string& APath) {
        const int slot = RegisterAbruptExitPath(APath.c_str());
        FSlots.push_back(slot);
        return slot;
    }

    std::string FRoot;
    std::vector<int> FSlots;
};

// As the hand-off registers them: its folder, then the file in it. The folder goes although it was
// registered first, because files go first; what was unregistered stays, being its owner's again.
TEST_F(AbruptExit, RemovesTheRegisteredFilesThenTheirFoldersAndNothingElse) {
    const std::string folder = FRoot + "/vorlgl-1", file = folder + "/scr.bmp";
    const std::string kept = FRoot + "/kept", keptFile = kept + "/scr.bmp";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
    std::ofstream(file) << "picture";
    std::ofstream(keptFile) << "picture";
    ASSERT_GE(Register(folder), 0);
    ASSERT_GE(Register(file), 0);
    const int keptSlot = Register(keptFile);
    ASSERT_GE(keptSlot, 0);
    // From here the kept file is no longer on the list, although its slot number is still in
    // FSlots.
    UnregisterAbruptExitPath(keptSlot);

    RemoveAbruptExitPaths();
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(Exists(keptFile));
}

TEST_F(AbruptExit, RefusesWhatDoesNotFitAndFreesSlotsAgain) {
    // The limit counts the terminating null: a path of exactly MaxAbruptExitPathBytes characters
    // is already too long.
    EXPECT_EQ(RegisterAbruptExitPath(std::string(MaxAbruptExitPathBytes, 'a').c_str()), -1);
    std::vector<int> slots;
    for (int i = 0; i < MaxAbruptExitPaths; ++i)
        slots.push_back(Register(FRoot + "/f" + std::to_string(i)));
    for (int slot : slots)
        EXPECT_GE(slot, 0);
    // Every slot is taken now, so a path of acceptable length is refused for lack of room.
    EXPECT_EQ(RegisterAbruptExitPath((FRoot + "/one-too-many").c_str()), -1);
    UnregisterAbruptExitPath(slots.back());
    // The slot just freed is the only free one, so the new path must get the same number.
    EXPECT_EQ(Register(FRoot + "/again"), slots.back());
}

} // namespace
} // namespace vorlgl
