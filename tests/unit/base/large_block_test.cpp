#include "base/large_block.h"
#include "support/resident_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vorlgl {
namespace {

TEST(LargeBlock, BlocksFromTwoMebibytesAreWritableMappingsOfTheirOwnOnOrdinaryPagesGoneOnceFreed) {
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
            EXPECT_GE(block.get_deleter().MappedBytes, c.Bytes);
            // Not marked for huge pages: on a virtual machine their first touch cost several times more.
            const std::string flags = test::MappingLine(block.get(), "VmFlags:");
            ASSERT_FALSE(flags.empty());
            EXPECT_EQ(flags.find(" hg"), std::string::npos) << flags;
            const uint8_t* const address = block.get();
            block.reset();
            EXPECT_EQ(test::MappingLine(address, "VmFlags:"), "") << "still mapped once freed";
        }
    }
}

} // namespace
} // namespace vorlgl
