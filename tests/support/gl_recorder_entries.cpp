/*
 * Finds an entry point's index by name through a hash map built from cNames on first use; an
 * unknown name gives -1.
 */
#include "gl_recorder_entries.h"

#include <unordered_map>

namespace vorlgl::recording {

int EntryIndex(const std::string& AName) {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        for (int i = 0; i < cEntryCount; ++i)
            m.emplace(cNames[i], i);
        return m;
    }();
    auto it = index.find(AName);
    return it == index.end() ? -1 : it->second;
}

} // namespace vorlgl::recording
