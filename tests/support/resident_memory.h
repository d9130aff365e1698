#pragma once
// How much of a mapping the process holds in memory, read from /proc/self/smaps.

#include <cstdint>
#include <cstdio>

namespace vorlgl::test {

/// Resident kilobytes (the "Rss:" line) of the mapping that contains AAddress; -1 when no mapping
/// contains it.
inline long ResidentKbOfMapping(const void* AAddress) {
    const auto address = reinterpret_cast<uintptr_t>(AAddress);
    std::FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return -1;
    char line[512];
    bool inside = false;
    long result = -1;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0, to = 0;
        // A mapping's first line starts "from-to "; no field line starts with hex digits and a dash.
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inside = address >= from && address < to;
            continue;
        }
        long kb = 0;
        if (inside && std::sscanf(line, "Rss: %ld kB", &kb) == 1) {
            result = kb;
            break;
        }
    }
    std::fclose(smaps);
    return result;
}

} // namespace vorlgl::test
