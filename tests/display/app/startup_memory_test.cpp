// When the saver asks the C library for huge pages: only where the system grants them on request, the
// library knows the setting, and nobody has set it yet; other settings are kept.

#include <gtest/gtest.h>

#include "startup_memory.h"

using namespace vorlgl;

namespace {

struct TTunablesCase {
    const char* Mode;
    const char* Tunables;
    const char* LibcVersion;
    const char* Wanted; ///< null: no new start
};

TEST(HugePageTunables, OnlyWhereTheSystemGrantsThemOnRequestAndNobodyChoseAlready) {
    const TTunablesCase cases[] = {
        {"always [madvise] never\n", nullptr, "2.36", "glibc.malloc.hugetlb=1"},
        {"always [madvise] never\n", "", "2.35", "glibc.malloc.hugetlb=1"},
        {"always [madvise] never\n", "glibc.malloc.arena_max=2", "2.40",
         "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"always [madvise] never\n", nullptr, "3.0", "glibc.malloc.hugetlb=1"},
        // The user's own choice, or the earlier start's.
        {"always [madvise] never\n", "glibc.malloc.hugetlb=0", "2.36", nullptr},
        {"always [madvise] never\n", "glibc.malloc.hugetlb=1", "2.36", nullptr},
        // Huge pages without asking, none at all, no such file.
        {"[always] madvise never\n", nullptr, "2.36", nullptr},
        {"always madvise [never]\n", nullptr, "2.36", nullptr},
        {"", nullptr, "2.36", nullptr},
        // A library that does not know the setting would start again for nothing.
        {"always [madvise] never\n", nullptr, "2.34", nullptr},
        {"always [madvise] never\n", nullptr, "unknown", nullptr},
    };
    for (const TTunablesCase& c : cases) {
        const std::optional<std::string> wanted = HugePageTunables(c.Mode, c.Tunables, c.LibcVersion);
        SCOPED_TRACE(std::string(c.Mode) + " / " + (c.Tunables ? c.Tunables : "(unset)") + " / " +
                     c.LibcVersion);
        if (c.Wanted)
            EXPECT_EQ(wanted.value_or("(none)"), c.Wanted);
        else
            EXPECT_FALSE(wanted) << *wanted;
    }
}

} // namespace
