#include "platform/wayland/config_choice.h"

#include <cstddef>

namespace vorlgl {

int PreferredConfigIndex(const std::vector<TConfigChannels>& AConfigs) {
    for (std::size_t i = 0; i < AConfigs.size(); ++i) {
        const TConfigChannels& c = AConfigs[i];
        if (c.Red <= 8 && c.Green <= 8 && c.Blue <= 8)
            return static_cast<int>(i);
    }
    // Only deeper ones: the compositor lists no 8-bit format, so it shows what it lists.
    return AConfigs.empty() ? -1 : 0;
}

} // namespace vorlgl
