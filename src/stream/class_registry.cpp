/*
 * Keeps component factories in a sorted map keyed by exact class name, and offers one shared
 * instance created on first use.
 */
#include "stream/class_registry.h"

#include <utility>

namespace vorlgl {

bool TClassRegistry::Register(const std::string& AClassName, TComponentFactory AFactory) {
    if (!AFactory)
        return false;
    return FFactories.emplace(AClassName, std::move(AFactory)).second;
}

const TComponentFactory* TClassRegistry::Find(const std::string& AClassName) const {
    const auto it = FFactories.find(AClassName);
    // The pointer refers into a map node, so registering further classes leaves it valid.
    return it == FFactories.end() ? nullptr : &it->second;
}

std::vector<std::string> TClassRegistry::ClassNames() const {
    std::vector<std::string> names;
    for (const auto& entry : FFactories)
        names.push_back(entry.first);
    return names;
}

TClassRegistry& GlobalClassRegistry() {
    static TClassRegistry registry;
    return registry;
}

} // namespace vorlgl
