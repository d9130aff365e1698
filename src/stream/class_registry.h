#pragma once
// Class registry of the scene description: the reader creates each stored component by class name.

#include "base/component.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorlgl {

/// Creates a component owned by AOwner (which frees it); never returns null.
using TComponentFactory = std::function<TComponent*(TComponent* AOwner)>;

/// Maps class names (exact, case-sensitive) to the factories that create components of that class.
class TClassRegistry {
public:
    /// Registers AFactory under AClassName; false, keeping the first factory, when the name is taken.
    bool Register(const std::string& AClassName, TComponentFactory AFactory);
    /// Registers T, constructed as `new T(AOwner)`, under AClassName (the name T's ClassName() reports).
    template <typename T>
    bool RegisterComponentClass(const std::string& AClassName) {
        return Register(AClassName, [](TComponent* AOwner) -> TComponent* { return new T(AOwner); });
    }
    /// The factory registered under exactly AClassName, or null.
    const TComponentFactory* Find(const std::string& AClassName) const;
    /// Every registered class name, in sorted order.
    std::vector<std::string> ClassNames() const;

private:
    std::map<std::string, TComponentFactory> FFactories;
};

/// The process-wide registry in which the engine's modules and the program register their classes.
TClassRegistry& GlobalClassRegistry();

} // namespace vorlgl
