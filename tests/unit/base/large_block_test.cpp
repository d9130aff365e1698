#include "base/large_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace vorlgl {
namespace {

// The VmFlags line of the mapping that holds AAddress, from /proc/self/smaps.
std::string MappingFlags(const void* AAddress) {
    const auto address = reinterpret_cast<uintptr_t>(AAddress);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-')
            inside = from <= address && address < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

TEST(LargeBlock, BlocksFromTwoMebibytesAreAlignedWritableMappingsMarkedForHugePages) {
    struct TCase {
        size_t Bytes;
        bool Mapped;
    };
    for (const TCase c :
         {TCase{100, false}, TCase{(size_t{2} << 20) - 1, false}, TCase{size_t{2} << 20, true},
          TCase{(size_t{5} << 20) + 3, true}, TCase{size_t{64} << 20, true}}) {
        SCOPED_TRACE(c.Bytes);
        TLargeBlock block = AllocateLargeBlock(c.Bytes);
        ASSERT_NE(block.get(), nullptr);
        // Every byte is the caller's: the first and the last are written and read back.
        block[0] = 0x5a;
        block[c.Bytes - 1] = 0xa5;
        std::memset(block.get() + 1, 7, c.Bytes - 2);
        EXPECT_EQ(block[0], 0x5a);
        EXPECT_EQ(block[c.Bytes - 1], 0xa5);
        EXPECT_EQ(block.get_deleter().MappedBytes > 0, c.Mapped);
        if (c.Mapped) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % (size_t{2} << 20), 0u);
            EXPECT_GE(block.get_deleter().MappedBytes, c.Bytes);
            EXPECT_NE(MappingFlags(block.get()).find(" hg"), std::string::npos) << MappingFlags(block.get());
        }
    }
}

} // namespace
} // namespace vorlgl
