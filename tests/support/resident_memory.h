#pragma once
// What /proc/self/smaps says about the mapping that holds an address.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vorlgl::test {

/// The line starting with AField ("Rss:", "VmFlags:") of the mapping that contains AAddress; empty when
/// no mapping contains it.
inline std::string MappingLine(const void* AAddress, const char* AField) {
    const auto address = reinterpret_cast<uintptr_t>(AAddress);
    std::FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return {};
    char line[512];
    bool inside = false;
    std::string result;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0, to = 0;
        // A mapping's first line starts "from-to "; no field line starts with hex digits and a dash.
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inside = address >= from && address < to;
            continue;
        }
        if (inside && std::strncmp(line, AField, std::strlen(AField)) == 0) {
            result = line;
            break;
        }
    }
    std::fclose(smaps);
    return result;
}

/// Resident kilobytes (the "Rss:" line) of the mapping that contains AAddress; -1 when no mapping
/// contains it.
inline long ResidentKbOfMapping(const void* AAddress) {
    long kb = 0;
    return std::sscanf(MappingLine(AAddress, "Rss:").c_str(), "Rss: %ld kB", &kb) == 1 ? kb : -1;
}

} // namespace vorlgl::test
