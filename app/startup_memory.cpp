#include "startup_memory.h"

#include "texture/bitmap32.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gnu/libc-version.h>
#include <iterator>
#include <linux/limits.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorlgl {

namespace {

// Room the heap grows by at once, enough for every picture of start-up; address space until touched.
constexpr int cStartupHeap = 256 << 20;
// The largest block still taken from the heap (the allocator accepts up to 32 MiB): a 2048 x 2048 texture.
constexpr int cLargestHeapBlock = 32 << 20;
// glibc's own defaults, restored afterwards.
constexpr int cDefaultThreshold = 128 << 10;

// The part of the heap marked for huge pages.
uintptr_t GHugeFrom = 0;
uintptr_t GHugeTo = 0;

constexpr const char* cHugePageTunable = "glibc.malloc.hugetlb";

} // namespace

std::optional<std::string> HugePageTunables(const std::string& AThpMode, const char* ATunables,
                                            const char* ALibcVersion) {
    // "always" needs no request and "never" grants none.
    if (AThpMode.find("[madvise]") == std::string::npos)
        return std::nullopt;
    int major = 0, minor = 0;
    if (!ALibcVersion || std::sscanf(ALibcVersion, "%d.%d", &major, &minor) != 2 ||
        (major == 2 && minor < 35) || major < 2)
        return std::nullopt;
    const std::string tunables = ATunables ? ATunables : "";
    if (tunables.find(cHugePageTunable) != std::string::npos)
        return std::nullopt;
    return (tunables.empty() ? "" : tunables + ":") + cHugePageTunable + "=1";
}

void RestartWithHugePageTunables(char** AArgv) {
    // Without an interpreter base this program was started by naming the dynamic loader itself, and
    // /proc/self/exe is that loader, which would not know which program to run.
    if (getauxval(AT_BASE) == 0)
        return;
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string mode{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::string before = tunables ? tunables : "";
    const std::optional<std::string> wanted = HugePageTunables(mode, tunables, gnu_get_libc_version());
    if (!wanted)
        return;
    // The program's own file, by a name that ends as the running one's did: the process is named
    // after the last part of that path (what ps, top and pkill show), and /proc/self/exe would
    // name it "exe". A path that no longer leads to this file (replaced since) is not used.
    struct stat running {};
    if (stat("/proc/self/exe", &running) != 0)
        return;
    std::vector<std::string> names;
    if (AArgv[0] && std::strchr(AArgv[0], '/'))
        names.emplace_back(AArgv[0]);
    char link[PATH_MAX];
    if (const ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1); length > 0)
        names.emplace_back(link, static_cast<size_t>(length));
    for (const std::string& name : names) {
        struct stat named {};
        if (stat(name.c_str(), &named) != 0 || named.st_dev != running.st_dev ||
            named.st_ino != running.st_ino)
            continue;
        setenv("GLIBC_TUNABLES", wanted->c_str(), 1);
        execv(name.c_str(), AArgv);
        // Still here: the program runs on as it is.
        if (tunables)
            setenv("GLIBC_TUNABLES", before.c_str(), 1);
        else
            unsetenv("GLIBC_TUNABLES");
        return;
    }
}

void PrepareStartupMemory() {
    mallopt(M_MMAP_THRESHOLD, cLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, cStartupHeap);
    mallopt(M_TOP_PAD, cStartupHeap);
    // The first block past the heap's end grows it by the whole room; the room is then marked for huge
    // pages (the heap is one mapping only up to the next growth, so the marking must come first).
    void* probe = std::malloc(1 << 20);
    if (!probe)
        return;
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(probe) & ~(pageSize - 1);
    const auto to = reinterpret_cast<uintptr_t>(sbrk(0));
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0) {
        GHugeFrom = from;
        GHugeTo = to;
    }
    std::free(probe);
}

void ReleaseStartupMemory() {
    // The pictures are uploaded: no further one will reuse the last scaling.
    ReleaseLastScaledImage();
    // No more huge pages: the kernel would otherwise go on gathering small pieces of the heap into them.
    if (GHugeTo > GHugeFrom)
        madvise(reinterpret_cast<void*>(GHugeFrom), GHugeTo - GHugeFrom, MADV_NOHUGEPAGE);
    GHugeFrom = GHugeTo = 0;
    mallopt(M_TOP_PAD, 0);
    mallopt(M_TRIM_THRESHOLD, cDefaultThreshold);
    mallopt(M_MMAP_THRESHOLD, cDefaultThreshold);
    malloc_trim(0);
}

} // namespace vorlgl
